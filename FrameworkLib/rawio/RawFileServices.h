#pragma once

// Gives the image and metadata readers the raw decoder: raw reads, sizes and white points for
// the raw image reader, the decoder's maker and model for the camera-name fallback, and the
// camera profiles' sizes for the raw size corrections. Start-up calls it once; tests may too.
void installRawFileServices();
