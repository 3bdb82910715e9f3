#pragma once

// Registers the program's value types with Qt's meta-type system, with the
// path comparators and the text converters. Called once by the program entry.
void registerMetaTypes();
