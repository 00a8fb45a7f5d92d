#pragma once

#include <optional>
#include <string>
#include <variant>

#include "cli/CliFailure.h"
#include "cli/InputFile.h"
#include "measure/Comparison.h"

// Compares two pictures without holding either, when both can be read a row at a time
// (RowStream: bitmaps, non-interlaced PNGs): each file's rows are decoded into a small buffer
// as they are read, the reference's on a thread of its own, and summed as they arrive. Memory
// grows with the width, not the area, and the sides may exceed 65535. The figures are those of
// ComparePictures over the loaded pictures. nullopt when the pair can't be read that way, for
// the caller to load both instead.
// With `diff_map`, the picture of the differences is written there as the rows arrive (an RLE
// file, read from the bottom up, keeps one byte per pixel until the end).
// With `ssim`, the SSIM figures too, on as many threads as the cores and a memory budget allow
// when the pair has the `whole_machine`, else on as many as reading alone takes. With
// `ms_ssim`, the multi-scale SSIM too, whose blocks are taken from the top: both files are then
// read from the top down, one row after the other (nullopt when one can only be read from the
// bottom up).
std::optional<std::variant<ComparisonFigures, CliFailure>> CompareStreamed(
    const InputFile& reference, const InputFile& distorted, const std::string& diff_map = {},
    bool ssim = false, bool ms_ssim = false, bool whole_machine = true);
// The same for two paths, each sniffed as SniffFile does.
std::optional<std::variant<ComparisonFigures, CliFailure>> CompareStreamed(
    const std::string& reference, const std::string& distorted, const std::string& diff_map = {},
    bool ssim = false, bool ms_ssim = false);
