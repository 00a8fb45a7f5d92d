"""Side-by-side timing of PSNR tools on large pictures and a batch (run through bench/compare-psnr)."""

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


def write_ppm(path, pixels):
    """A binary PPM (P6) from an H x W x 3 array of B, G, R bytes."""
    height, width, _ = pixels.shape
    with open(path, "wb") as out:
        out.write(f"P6\n{width} {height}\n255\n".encode())
        out.write(pixels[:, :, ::-1].tobytes())


CHURN = ("import time\n"
         "while True:\n"
         "    block = bytearray(1 << 30)\n"
         "    for i in range(0, len(block), 4096): block[i] = 1\n"
         "    del block\n")


def time_tools(tools, runs):
    """Median wall time, peak memory and answer of each tool."""
    results = {}
    for name, command, env in tools:
        run(command, env)  # warm the page cache and the tool
        times = []
        answer = ""
        for _ in range(runs):
            elapsed, answer = run(command, env)
            times.append(elapsed)
        results[name] = (statistics.median(times), peak_mib(command, env), answer)
    return results


def report(title, results, floor_name, ours_name):
    floor = results[floor_name][0]
    ours = results[ours_name][0]
    print(f"\n{title}")
    print(f"{'tool':<22}{'median s':>10}{'peak MiB':>10}{'x floor':>9}{'x ours':>8}  answer")
    for name, (median, peak, answer) in results.items():
        print(f"{name:<22}{median:>10.3f}{peak:>10.0f}{median / floor:>9.2f}"
              f"{median / ours:>8.2f}  {answer[:40]}")


def main():
    runs = int(sys.argv[1])
    tool = os.path.abspath(sys.argv[2])
    png_decode = os.path.abspath(sys.argv[3])
    import cv2  # Debian's python3-opencv
    with tempfile.TemporaryDirectory() as folder:
        rng = np.random.default_rng(7)
        reference = rng.integers(0, 256, size=(HEIGHT, WIDTH, 3), dtype=np.uint8)
        noise = rng.integers(-6, 7, size=reference.shape)
        distorted = np.clip(reference.astype(np.int16) + noise, 0, 255).astype(np.uint8)
        path = lambda name: os.path.join(folder, name)
        write_bmp(path("a.bmp"), reference)
        write_bmp(path("b.bmp"), distorted)
        write_ppm(path("a.ppm"), reference)
        write_ppm(path("b.ppm"), distorted)
        # A smooth picture compresses as photographs do; noise would not.
        ramp = np.linspace(0, 255, WIDTH, dtype=np.float32)[None, :, None]
        smooth = np.clip(ramp + rng.integers(-8, 9, size=(HEIGHT, 1, 3)), 0, 255).astype(np.uint8)
        smooth = np.broadcast_to(smooth, (HEIGHT, WIDTH, 3)).copy()
        cv2.imwrite(path("a.png"), smooth)
        cv2.imwrite(path("b.png"), np.clip(smooth.astype(np.int16) + noise, 0, 255).astype(np.uint8))
        del reference, distorted, noise, smooth
        a, b = path("a.bmp"), path("b.bmp")

        # ImageMagick's stock policy caps memory at 256 MiB; give it room for these pictures.
        with open(path("policy.xml"), "w") as out:
            out.write('<policymap><policy domain="resource" name="memory" value="8GiB"/>'
                      '<policy domain="resource" name="map" value="8GiB"/>'
                      '<policy domain="resource" name="disk" value="16GiB"/>'
                      '<policy domain="resource" name="area" value="1GP"/></policymap>\n')
        magick_env = dict(os.environ, MAGICK_CONFIGURE_PATH=folder)
        opencv = ("import cv2,sys\n"
                  "a=cv2.cvtColor(cv2.imread(sys.argv[1]),cv2.COLOR_BGR2GRAY)\n"
                  "b=cv2.cvtColor(cv2.imread(sys.argv[2]),cv2.COLOR_BGR2GRAY)\n"
                  "print(cv2.PSNR(a,b))\n")
        bitmap_tools = [
            ("floor (cat both)", ["sh", "-c", f"cat '{a}' '{b}' > /dev/null"], None),
            ("zento-psnr", [tool, a, b], None),
            ("opencv", ["/usr/bin/python3", "-c", opencv, a, b], None),
            ("imagemagick", ["compare", "-metric", "PSNR", a, b, "null:"], magick_env),
            ("zento-psnr on PPM", [tool, path("a.ppm"), path("b.ppm")], None),
            ("pnmpsnr on PPM", ["pnmpsnr", path("a.ppm"), path("b.ppm")], None),
        ]
        report("8000 x 6000 24-bit pair, quiet", time_tools(bitmap_tools, runs),
               "floor (cat both)", "zento-psnr")

        churn = subprocess.Popen(["/usr/bin/python3", "-c", CHURN])
        try:
            time.sleep(1)
            report("the same while another process allocates, touches and frees 1 GiB",
                   time_tools(bitmap_tools[:3], runs), "floor (cat both)", "zento-psnr")
        finally:
            churn.kill()
            churn.wait()

        png_tools = [
            ("floor (libspng both)", [png_decode, path("a.png"), path("b.png")], None),
            ("zento-psnr", [tool, path("a.png"), path("b.png")], None),
            ("opencv", ["/usr/bin/python3", "-c", opencv, path("a.png"), path("b.png")], None),
        ]
        report("8000 x 6000 PNG pair", time_tools(png_tools, runs),
               "floor (libspng both)", "zento-psnr")

        small = np.random.default_rng(1)
        lines = []
        for i in range(1000):
            picture = small.integers(0, 256, size=(256, 256, 3), dtype=np.uint8)
            write_bmp(path(f"r{i}.bmp"), picture)
            write_bmp(path(f"d{i}.bmp"), picture ^ 1)
            lines.append(f"{path(f'r{i}.bmp')}\t{path(f'd{i}.bmp')}\n")
        with open(path("pairs.tsv"), "w") as out:
            out.writelines(lines)
        batch = time_tools([("zento-psnr --pairs", ["sh", "-c",
                              f"'{tool}' --pairs '{path('pairs.tsv')}' > /dev/null"], None)], runs)
        median = batch["zento-psnr --pairs"][0]
        print(f"\nbatch of 1000 pairs of 256 x 256 bitmaps: median {median:.3f} s, "
              f"{1000 / median:.0f} pairs/s, peak {batch['zento-psnr --pairs'][1]:.0f} MiB")


if __name__ == "__main__":
    main()
