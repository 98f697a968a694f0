"""The wheel the in-tree backend builds: self-contained, honestly tagged, and
working from a fresh virtual environment on a machine where the C++
libraries it was built against are out of reach.

Builds with `pip wheel . -w DIR` from this source tree; the build folder is
the backend's own (KESTRIX_BUILD_DIR, else build/wheel, which
scripts/install has already filled), so only the packing is new work.
"""

import re
import subprocess
import sys
import tarfile
import zipfile
from pathlib import Path

import pytest

from conftest import clean_env

ROOT = Path(__file__).resolve().parents[2]
LIB = Path("/usr/lib/x86_64-linux-gnu")
# The libraries the module was built against or would have needed shared.
HIDDEN_LIBRARIES = ["libre2.so.9", "libutf8proc.so.2", "libfmt.so.9", "libstdc++.so.6", "libgcc_s.so.1"]
C_LIBRARY = re.compile(r"(libc|libm|libpthread|libdl)\.so\.\d+|ld-linux-x86-64\.so\.2")


def python313() -> str:
    return subprocess.run([ROOT / "scripts" / "find-python"], check=True, capture_output=True,
                          text=True).stdout.strip()


@pytest.fixture(scope="module")
def wheel(tmp_path_factory) -> Path:
    dist = tmp_path_factory.mktemp("dist")
    subprocess.run([python313(), "-m", "pip", "wheel", str(ROOT), "-w", str(dist), "--no-index", "--no-deps",
                    "--disable-pip-version-check", "-q"], check=True, capture_output=True, timeout=900)
    (built,) = dist.glob("kestrix-*.whl")
    return built


def extension_of(wheel: Path, into: Path) -> Path:
    with zipfile.ZipFile(wheel) as zf:
        (name,) = [n for n in zf.namelist() if n.endswith(".so")]
        return Path(zf.extract(name, into))


def test_extension_needs_only_the_c_library_and_exports_only_its_entry(wheel, tmp_path):
    so = extension_of(wheel, tmp_path)
    dynamic = subprocess.run(["/usr/bin/readelf", "-dW", so], check=True, capture_output=True, text=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic)
    assert needed and all(C_LIBRARY.fullmatch(lib) for lib in needed), needed

    symbols = subprocess.run(["/usr/bin/readelf", "--dyn-syms", "-W", so], check=True, capture_output=True,
                             text=True).stdout
    defined = [line.split()[-1] for line in symbols.splitlines()
               if re.match(r"\s*\d+:", line) and " UND " not in line and line.split()[4] != "LOCAL"]
    assert defined == ["PyInit_kestrix"]


def test_platform_tag_matches_the_newest_glibc_version_used(wheel, tmp_path):
    so = extension_of(wheel, tmp_path)
    versions = subprocess.run(["/usr/bin/readelf", "-VW", so], check=True, capture_output=True, text=True).stdout
    newest = max(tuple(map(int, v)) for v in re.findall(r"Name: GLIBC_(\d+)\.(\d+)", versions))
    assert wheel.name == f"kestrix-0.8.8-cp313-cp313-manylinux_{newest[0]}_{newest[1]}_x86_64.whl"
    with zipfile.ZipFile(wheel) as zf:
        assert f"Tag: cp313-cp313-manylinux_{newest[0]}_{newest[1]}_x86_64" in zf.read(
            "kestrix-0.8.8.dist-info/WHEEL").decode()


@pytest.mark.parametrize("needed, versions, tag", [
    (["libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"],
     {"libc.so.6": ["GLIBC_2.2.5", "GLIBC_2.17", "GLIBC_2.3.4"], "libm.so.6": ["GLIBC_2.29"]}, "manylinux_2_29_x86_64"),
    (["libc.so.6"], {}, "manylinux_2_5_x86_64"),
    (["libc.so.6", "libstdc++.so.6"], {"libc.so.6": ["GLIBC_2.17"]}, "linux_x86_64"),
    (["libc.so.6"], {"libc.so.6": ["GLIBC_2.17", "GLIBC_PRIVATE"]}, "linux_x86_64"),
    (["libc.so.6"], {"libc.so.6": ["GLIBC_2.17"], "libgcc_s.so.1": ["GCC_4.2.0"]}, "linux_x86_64"),
])
def test_tag_claims_manylinux_only_for_the_c_library_alone(needed, versions, tag):
    sys.path.insert(0, str(ROOT / "packaging"))
    try:
        import wheel_tag
    finally:
        sys.path.pop(0)
    assert wheel_tag.platform_tag(wheel_tag.ElfInfo(needed, versions), "x86_64")[0] == tag


def test_sdist_holds_the_sources_and_the_backend(tmp_path):
    script = ("import sys; sys.path.insert(0, 'packaging'); import kestrix_build; "
              f"print(kestrix_build.build_sdist({str(tmp_path)!r}))")
    name = subprocess.run([python313(), "-c", script], cwd=ROOT, check=True, capture_output=True,
                          text=True).stdout.strip()
    assert name == "kestrix-0.8.8.tar.gz"
    with tarfile.open(tmp_path / name) as tar:
        names = set(tar.getnames())
    for member in ["pyproject.toml", "CMakeLists.txt", "packaging/kestrix_build.py", "src/lib.cpp", "PKG-INFO"]:
        assert f"kestrix-0.8.8/{member}" in names
    assert not any("/build/" in n for n in names)


def test_installed_wheel_runs_with_the_build_libraries_out_of_reach(wheel, tmp_path, fakes):
    py = python313()
    venv = tmp_path / "venv"
    subprocess.run([py, "-m", "venv", "--without-pip", str(venv)], check=True)
    subprocess.run([py, "-m", "pip", "--python", str(venv / "bin" / "python"), "install", "--no-index",
                    "--no-deps", "--disable-pip-version-check", "-q", str(wheel)], check=True, capture_output=True)

    project = tmp_path / "project"
    project.mkdir()
    (project / "uv.lock").write_text("")
    # Non-ASCII text takes show's filter through RE2's Unicode case folding.
    fakes.add("uv", stdout="Package Version\n------- -------\nrequests 2.32.3\nökonomie 1.0\nurllib3 2.2.2\n")

    # A private mount namespace in which the source tree (with every build
    # folder), the C/C++ headers and the shared libraries the module was built
    # against are covered: loading any of them now fails.
    covers = [f"mount -t tmpfs none {ROOT}", "mount -t tmpfs none /usr/include"]
    for name in HIDDEN_LIBRARIES:
        real = (LIB / name).resolve()
        if real.exists():
            covers.append(f"mount --bind /dev/null {real}")
    kestrix = venv / "bin" / "kestrix"
    script = " && ".join(covers) + f' && "{kestrix}" version && "{kestrix}" show ÖKO LIB3'
    probe = subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True)
    if probe.returncode != 0:
        pytest.skip(f"no private mount namespace here: {probe.stderr.decode().strip()}")
    env = clean_env(fakes.bin)
    result = subprocess.run(["unshare", "-m", "--propagation", "private", "bash", "-c", script], cwd=project,
                            env=env, capture_output=True, timeout=60)
    assert result.stderr == b""
    assert result.returncode == 0
    assert result.stdout.decode() == "v0.8.8\nökonomie 1.0\nurllib3 2.2.2\n"
