#pragma once

#include "picture/ByteSource.h"
#include "picture/Raster.h"
#include "picture/ReadLimits.h"

// The netpbm formats as netpbm's own documentation defines them: PBM (P1, P4), PGM (P2, P5),
// PPM (P3, P6) and PAM (P7) with the tuple types BLACKANDWHITE, GRAYSCALE, RGB and their
// _ALPHA forms; a PAM file without TUPLTYPE goes by its depth (1 grey, 2 grey and alpha, 3 RGB,
// 4 RGB and alpha), and one with several TUPLTYPE lines is read when they all name the same
// type. Only the first image of a file is read. Strict as the bitmap reader is: every
// header field present and in range, comments only where the header allows them, samples no
// larger than maxval, the raster there in full. Samples are scaled to 8 bits (ScaleSample),
// grey becomes equal red, green and blue, alpha is flattened over white. Raises
// PictureError("Netpbm image is not valid"), or "Out of memory" beyond the budget of `limits`.
Raster ReadNetpbm(const ByteSource& file, const ReadLimits& limits = {});
