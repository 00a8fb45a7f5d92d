"""SSIM and video timings beside scikit-image and FFmpeg (run through bench/compare-ssim)."""

import os
import shutil
import sys
import tempfile

import numpy as np

from compare_psnr import HEIGHT, WIDTH, report, time_tools, write_bmp

FRAMES, VIDEO_WIDTH, VIDEO_HEIGHT = 300, 1920, 1080

# scikit-image on the luminance zento-psnr measures (one plane of the four it measures), the
# bitmap read with numpy: the definition zento-psnr follows.
SKIMAGE = """import sys, numpy as np
from skimage.metrics import structural_similarity
def luma(path):
    raw = np.fromfile(path, dtype=np.uint8, offset=54)
    b, g, r = (raw.reshape(-1, 3)[:, i].astype(np.int32) for i in range(3))
    n = 30 * r + 59 * g + 11 * b
    return ((n - (20 * r + 56 * g > b)) // 100).astype(np.uint8).reshape(-1, int(sys.argv[3]))
print(structural_similarity(luma(sys.argv[1]), luma(sys.argv[2]), gaussian_weights=True,
      sigma=1.5, use_sample_covariance=False, data_range=255))
"""


def ffmpeg(*arguments):
    """FFmpeg's run to a null output, keeping only its lines of figures."""
    quoted = " ".join(f"'{a}'" for a in arguments)
    return ["sh", "-c", f"ffmpeg -hide_banner -nostats -v info {quoted} -f null - 2>&1 "
            "| grep -E 'PSNR|SSIM' | sed 's/.*] //'"]


def write_y4m(path, frames):
    with open(path, "wb") as out:
        out.write(f"YUV4MPEG2 W{VIDEO_WIDTH} H{VIDEO_HEIGHT} F25:1 Ip A1:1 C420jpeg\n".encode())
        for frame in frames:
            out.write(b"FRAME\n")
            out.write(frame)


def main():
    runs = int(sys.argv[1])
    tool = os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as folder:
        path = lambda name: os.path.join(folder, name)
        # The pair of bench/compare-psnr.
        rng = np.random.default_rng(7)
        reference = rng.integers(0, 256, size=(HEIGHT, WIDTH, 3), dtype=np.uint8)
        noise = rng.integers(-6, 7, size=reference.shape)
        distorted = np.clip(reference.astype(np.int16) + noise, 0, 255).astype(np.uint8)
        a, b = path("a.bmp"), path("b.bmp")
        write_bmp(a, reference)
        write_bmp(b, distorted)
        del reference, distorted, noise
        stills = [
            ("zento-psnr (PSNR)", [tool, a, b], None),
            ("zento-psnr --ssim", [tool, "--ssim", "--json", a, b], None),
            ("ffmpeg ssim (8x8)", ffmpeg("-i", a, "-i", b, "-lavfi", "ssim"), None),
            ("scikit-image luma", ["/usr/bin/python3", "-c", SKIMAGE, a, b, str(WIDTH)], None),
        ]
        results = time_tools(stills, runs)
        report("8000 x 6000 24-bit pair: SSIM (zento-psnr: luminance and three channels)",
               results, "zento-psnr (PSNR)", "zento-psnr --ssim")
        os.remove(a)
        os.remove(b)

        # A smooth moving picture and a noisy copy, every frame different.
        y, x = np.mgrid[0:VIDEO_HEIGHT, 0:VIDEO_WIDTH]
        chroma = (VIDEO_HEIGHT // 2) * (VIDEO_WIDTH // 2)
        frames_a, frames_b = [], []
        for n in range(FRAMES):
            luma = ((x + 3 * n) // 4 + y // 3) % 256
            frame = np.concatenate([luma.astype(np.uint8).ravel(),
                                    np.full(2 * chroma, 128 + n % 16, dtype=np.uint8)])
            frames_a.append(frame.tobytes())
            shaken = frame.astype(np.int16) + rng.integers(-3, 4, size=frame.shape)
            frames_b.append(np.clip(shaken, 0, 255).astype(np.uint8).tobytes())
        va, vb = path("a.y4m"), path("b.y4m")
        write_y4m(va, frames_a)
        write_y4m(vb, frames_b)
        del frames_a, frames_b
        both = "[0:v]split[a0][a1];[1:v]split[b0][b1];[a0][b0]psnr;[a1][b1]ssim"
        video = [
            ("floor (cat both)", ["sh", "-c", f"cat '{va}' '{vb}' > /dev/null"], None),
            ("zento-psnr", [tool, "--json", va, vb], None),
            ("ffmpeg psnr", ffmpeg("-i", va, "-i", vb, "-lavfi", "psnr"), None),
            ("zento-psnr --ssim", [tool, "--json", "--ssim", va, vb], None),
            ("ffmpeg psnr + ssim", ffmpeg("-i", va, "-i", vb, "-lavfi", both), None),
        ]
        results = time_tools(video, runs)
        report(f"{FRAMES} frames of {VIDEO_WIDTH} x {VIDEO_HEIGHT} 4:2:0, 8 bits", results,
               "floor (cat both)", "zento-psnr")
        for name, (_, _, answer) in results.items():
            print(f"  {name}: {answer}")
        # The same on two cores, as a small machine has them: zento-psnr takes a thread a core
        # it may run on.
        if len(os.sched_getaffinity(0)) > 2 and shutil.which("taskset"):
            two = [(name, ["taskset", "-c", "0,1"] + command, env)
                   for name, command, env in video]
            report("the same on two cores (taskset -c 0,1)", time_tools(two, runs),
                   "floor (cat both)", "zento-psnr")


if __name__ == "__main__":
    main()
