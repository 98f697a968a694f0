"""A small PEP 517 build backend: configures and builds the extension with
CMake, then writes the wheel by hand. It needs nothing beyond the standard
library, so building works with no package index reachable."""

import base64
import hashlib
import io
import os
import shutil
import stat
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile
from pathlib import Path

import wheel_tag

NAME = "kestrix"
VERSION = "0.8.8"
ROOT = Path(__file__).resolve().parent.parent
DIST_INFO = f"{NAME}-{VERSION}.dist-info"


def _metadata() -> str:
    readme = (ROOT / "README.md").read_text(encoding="utf-8") if (ROOT / "README.md").exists() else ""
    return (
        "Metadata-Version: 2.1\n"
        f"Name: {NAME}\n"
        f"Version: {VERSION}\n"
        "Summary: Bash command helpers\n"
        "Requires-Python: >=3.13\n"
        "License: MIT\n"
        "Description-Content-Type: text/markdown\n"
        "\n" + readme
    )


def _wheel_tag(extension: Path) -> str:
    """cpXY-cpXY-PLATFORM, the platform tag earned by the built extension."""
    ver = f"{sys.version_info.major}{sys.version_info.minor}"
    abi = f"cp{ver}"
    if sysconfig.get_config_var("Py_GIL_DISABLED"):
        abi += "t"
    arch = sysconfig.get_platform().split("-", 1)[1].replace("-", "_").replace(".", "_")
    plat, why = wheel_tag.platform_tag(wheel_tag.read_elf(extension), arch)
    print(f"kestrix_build: platform tag {plat} ({why})", file=sys.stderr)
    return f"cp{ver}-{abi}-{plat}"


def _wheel_file(tag: str) -> str:
    return f"Wheel-Version: 1.0\nGenerator: kestrix_build\nRoot-Is-Purelib: false\nTag: {tag}\n"


# The `kestrix` console script (declared under [project.scripts]) ships as a
# ready-made script rather than as an entry point: the wrapper installers
# generate for entry points imports `re`, which costs more start-up time than
# all of kestrix. The installer rewrites "#!python" to its interpreter.
SCRIPT = (
    "#!python\n"
    "import sys\n"
    "from kestrix_launcher import main\n"
    "sys.exit(main())\n"
)
DATA_SCRIPT = f"{NAME}-{VERSION}.data/scripts/kestrix"


def _build_extension() -> Path:
    """Builds the module and returns the path of the shared object."""
    build_dir = Path(os.environ.get("KESTRIX_BUILD_DIR", ROOT / "build" / "wheel"))
    jobs = os.environ.get("KESTRIX_JOBS", str(min(os.cpu_count() or 1, 2)))
    configure = [
        "cmake", "-S", str(ROOT), "-B", str(build_dir),
        "-DCMAKE_BUILD_TYPE=Release",
        f"-DPython3_EXECUTABLE={sys.executable}",
        "-DKX_BUILD_TESTS=OFF",
    ]
    if shutil.which("ninja"):
        configure += ["-G", "Ninja"] if not (build_dir / "CMakeCache.txt").exists() else []
    subprocess.run(configure, check=True, stdout=sys.stderr)
    subprocess.run(["cmake", "--build", str(build_dir), "--target", NAME, "-j", jobs], check=True, stdout=sys.stderr)
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    built = build_dir / f"{NAME}{suffix}"
    if not built.exists():
        raise RuntimeError(f"the build did not produce {built}")
    return built


def _record_line(path: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{path},sha256={digest},{len(data)}"


def _write_dist_info(target: Path) -> str:
    # Only METADATA: the WHEEL file and its tag depend on the built extension,
    # which does not exist yet.
    info = target / DIST_INFO
    info.mkdir(parents=True, exist_ok=True)
    (info / "METADATA").write_text(_metadata(), encoding="utf-8")
    return DIST_INFO


# PEP 517 hooks ------------------------------------------------------------

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    return _write_dist_info(Path(metadata_directory))


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    extension = _build_extension()
    tag = _wheel_tag(extension)
    files = {
        extension.name: extension.read_bytes(),
        "kestrix_launcher.py": (ROOT / "python" / "kestrix_launcher.py").read_bytes(),
        f"{DIST_INFO}/METADATA": _metadata().encode(),
        f"{DIST_INFO}/WHEEL": _wheel_file(tag).encode(),
        DATA_SCRIPT: SCRIPT.encode(),
    }
    wheel_name = f"{NAME}-{VERSION}-{tag}.whl"
    record = [_record_line(path, data) for path, data in files.items()]
    record.append(f"{DIST_INFO}/RECORD,,")
    files[f"{DIST_INFO}/RECORD"] = ("\n".join(record) + "\n").encode()
    with zipfile.ZipFile(Path(wheel_directory) / wheel_name, "w", zipfile.ZIP_DEFLATED) as zf:
        for path, data in files.items():
            info = zipfile.ZipInfo(path, date_time=(2026, 1, 1, 0, 0, 0))
            mode = 0o755 if path.endswith(".so") or path == DATA_SCRIPT else 0o644
            info.external_attr = (stat.S_IFREG | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            zf.writestr(info, data)
    return wheel_name


def _source_files() -> list[str]:
    """The tracked files as git lists them; outside a git checkout (an
    unpacked sdist) every file but build output and caches."""
    listed = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, capture_output=True)
    if listed.returncode == 0 and listed.stdout:
        return [rel for rel in listed.stdout.decode().split("\0") if rel and (ROOT / rel).is_file()]
    skip = {".git", "build", "dist", "__pycache__"}
    return sorted(str(p.relative_to(ROOT)) for p in ROOT.rglob("*")
                  if p.is_file() and not skip.intersection(p.relative_to(ROOT).parts) and p.name != "PKG-INFO")


def build_sdist(sdist_directory, config_settings=None):
    base = f"{NAME}-{VERSION}"
    name = f"{base}.tar.gz"
    with tarfile.open(Path(sdist_directory) / name, "w:gz") as tar:
        for rel in _source_files():
            tar.add(ROOT / rel, arcname=f"{base}/{rel}", recursive=False)
        pkg_info = _metadata().encode()
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        info.size = len(pkg_info)
        info.mode = 0o644
        tar.addfile(info, io.BytesIO(pkg_info))
    return name
