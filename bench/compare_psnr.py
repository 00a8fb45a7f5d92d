"""Side-by-side timing of PSNR tools on two large bitmaps (run through bench/compare-psnr)."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

WIDTH, HEIGHT = 8000, 6000


def write_bmp(path, pixels):
    """A bottom-up 24-bit BI_RGB bitmap from an H x W x 3 array of B, G, R bytes."""
    height, width, _ = pixels.shape
    stride = (width * 3 + 3) & ~3
    rows = np.zeros((height, stride), dtype=np.uint8)
    rows[:, : width * 3] = pixels[::-1].reshape(height, width * 3)
    header = bytearray(54)
    header[0:2] = b"BM"
    header[2:6] = (54 + rows.size).to_bytes(4, "little")
    header[10:14] = (54).to_bytes(4, "little")
    header[14:18] = (40).to_bytes(4, "little")
    header[18:22] = width.to_bytes(4, "little")
    header[22:26] = height.to_bytes(4, "little")
    header[26:28] = (1).to_bytes(2, "little")
    header[28:30] = (24).to_bytes(2, "little")
    header[34:38] = rows.size.to_bytes(4, "little")
    with open(path, "wb") as out:
        out.write(header)
        out.write(rows.tobytes())


def run(command, env=None):
    """Wall time in seconds and what the tool answered, for one run."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    out, err = process.communicate()
    elapsed = time.perf_counter() - start
    if process.returncode not in (0, 1):  # compare exits 1 when the pictures differ
        raise RuntimeError(f"{command[0]} failed: {err.decode(errors='replace')}")
    return elapsed, out.decode(errors="replace").strip() or err.decode(errors="replace").strip()


def peak_mib(command, env=None):
    """Peak resident memory of one run, as GNU time reports it."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, capture_output=True, env=env)
    return int(result.stderr.decode().strip().splitlines()[-1]) / 1024


def main():
    runs = int(sys.argv[1])
    tool = os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as folder:
        rng = np.random.default_rng(7)
        reference = rng.integers(0, 256, size=(HEIGHT, WIDTH, 3), dtype=np.uint8)
        noise = rng.integers(-6, 7, size=reference.shape)
        distorted = np.clip(reference.astype(np.int16) + noise, 0, 255).astype(np.uint8)
        a, b = os.path.join(folder, "a.bmp"), os.path.join(folder, "b.bmp")
        write_bmp(a, reference)
        write_bmp(b, distorted)
        del reference, distorted, noise

        # ImageMagick's stock policy caps memory at 256 MiB; give it room for these pictures.
        policy = os.path.join(folder, "policy.xml")
        with open(policy, "w") as out:
            out.write('<policymap><policy domain="resource" name="memory" value="8GiB"/>'
                      '<policy domain="resource" name="map" value="8GiB"/>'
                      '<policy domain="resource" name="disk" value="16GiB"/>'
                      '<policy domain="resource" name="area" value="1GP"/></policymap>\n')
        magick_env = dict(os.environ, MAGICK_CONFIGURE_PATH=folder)

        opencv = ("import cv2,sys\n"
                  "a=cv2.cvtColor(cv2.imread(sys.argv[1]),cv2.COLOR_BGR2GRAY)\n"
                  "b=cv2.cvtColor(cv2.imread(sys.argv[2]),cv2.COLOR_BGR2GRAY)\n"
                  "print(cv2.PSNR(a,b))\n")
        tools = [
            ("floor (cat both)", ["sh", "-c", f"cat '{a}' '{b}' > /dev/null"], None),
            ("zento-psnr", [tool, a, b], None),
            ("opencv", ["/usr/bin/python3", "-c", opencv, a, b], None),
            ("imagemagick", ["compare", "-metric", "PSNR", a, b, "null:"], magick_env),
        ]
        results = {}
        for name, command, env in tools:
            run(command, env)  # warm the page cache and the tool
            times = []
            answer = ""
            for _ in range(runs):
                elapsed, answer = run(command, env)
                times.append(elapsed)
            results[name] = (statistics.median(times), peak_mib(command, env), answer)

        floor = results["floor (cat both)"][0]
        ours = results["zento-psnr"][0]
        raster_mib = 2 * (WIDTH * 3 + 3 & ~3) * HEIGHT / 2**20
        buffers_mib = 2 * WIDTH * HEIGHT / 2**20
        print(f"{'tool':<18}{'median s':>10}{'peak MiB':>10}{'x floor':>9}{'x ours':>8}  answer")
        for name, (median, peak, answer) in results.items():
            print(f"{name:<18}{median:>10.3f}{peak:>10.0f}{median / floor:>9.2f}"
                  f"{median / ours:>8.2f}  {answer[:40]}")
        budget = (raster_mib + buffers_mib) * 1.1
        print(f"zento-psnr peak memory {results['zento-psnr'][1]:.0f} MiB; budget (two rasters "
              f"{raster_mib:.0f} + two buffers {buffers_mib:.0f}, +10%) {budget:.0f} MiB")


if __name__ == "__main__":
    main()
