#pragma once

// Exif orientation codes 1..8 and how quarter turns and mirrors change them.

// Orientation after a clockwise quarter turn; 0 for codes above 8.
int orientationAfterRightTurn(int orientation);
// Orientation after an anticlockwise quarter turn; 0 for codes above 8.
int orientationAfterLeftTurn(int orientation);
// Whether c is the left-right (horizontal) or top-bottom (vertical) mirror of u. The
// results are only ever set, never cleared.
void mirrorRelationOfOrientations(int u, int c, bool& horizontal, bool& vertical);
