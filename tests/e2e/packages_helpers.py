"""Projects and fake package managers for the package-tooling tests: marker
files, outputs in the real tools' formats, and a small Cargo workspace of
path dependencies that real `cargo` handles offline."""

import os
import shutil
import subprocess
from pathlib import Path

UV_LIST = (
    "Package            Version\n"
    "------------------ -----------\n"
    "certifi            2024.2.2\n"
    "charset-normalizer 3.3.2\n"
    "Django             5.0.1\n"
    "idna               3.6\n"
    "pyyaml             6.0.1\n"
    "requests           2.31.0\n"
    "requests-toolbelt  1.0.0\n"
    "ruamel.yaml        0.18.5\n"
    "types-requests     2.31.0.20240106\n"
    "urllib3            2.2.0\n"
)

# `poetry show` prints one row per package; " (!)" marks one that is not installed.
POETRY_SHOW = (
    "certifi            2024.2.2  Python package for providing Mozilla's CA Bundle.\n"
    "nameko             2.14.1    Microservices: a framework for Python\n"
    "pendulum (!)       3.0.0     Python datetimes made easy\n"
    "requests           2.31.0    Python HTTP for Humans.\n"
    "requests-toolbelt  1.0.0     A utility belt for advanced users of python-requests\n"
)


def fake_poetry_with_versions(fakes, listing: str, versions: dict[str, tuple[str, str]]):
    """A fake poetry: `show` prints `listing`; `show NAME` prints the first
    version of NAME until an `update` has run, the second after."""
    (fakes.data / "listing").write_text(listing)
    for name, (old, new) in versions.items():
        (fakes.data / f"show-{name}-old").write_text(poetry_show_one(name, old))
        (fakes.data / f"show-{name}-new").write_text(poetry_show_one(name, new))
    script = """
case "$1" in
  show)
    if [ -z "$2" ]; then cat "$FAKE_DATA/listing"; exit 0; fi
    if [ -e "$FAKE_DATA/updated" ]; then f="$FAKE_DATA/show-$2-new"; else f="$FAKE_DATA/show-$2-old"; fi
    if [ -e "$f" ]; then cat "$f"; else echo "Package $2 not found" >&2; exit 1; fi ;;
  update) echo "Updating dependencies"; touch "$FAKE_DATA/updated" ;;
  *) echo "unexpected: $*" >&2; exit 99 ;;
esac
"""
    return fakes.add("poetry", script=script)


def poetry_show_one(name: str, version: str) -> str:
    """`poetry show NAME` as current releases print it, with a leading space."""
    return (
        f" name         : {name}\n"
        f" version      : {version}\n"
        " description  : A package\n"
        "\n"
        "dependencies\n"
        " - certifi >=2017.4.17\n"
    )


def uv_show_one(name: str, version: str) -> str:
    return (
        f"Name: {name}\nVersion: {version}\nLocation: /p/.venv/lib/python3.12/site-packages\n"
        "Requires: certifi, idna\nRequired-by:\n"
    )


def uv_project(workdir: Path) -> Path:
    (workdir / "pyproject.toml").write_text('[project]\nname = "app"\nversion = "0.1.0"\n')
    (workdir / "uv.lock").write_text("version = 1\n")
    return workdir


def poetry_project(workdir: Path) -> Path:
    (workdir / "pyproject.toml").write_text('[tool.poetry]\nname = "app"\nversion = "0.1.0"\n')
    (workdir / "poetry.lock").write_text("")
    return workdir


def fake_uv_with_versions(fakes, listing: str, versions: dict[str, tuple[str, str]], lock_exit: int = 0,
                          sync_exit: int = 0):
    """A fake uv: `pip list` prints `listing`; `pip show NAME` prints the first
    version of NAME until a `lock` has run, the second after; `lock` and `sync`
    print a line on each stream and exit with the given statuses."""
    (fakes.data / "listing").write_text(listing)
    cases = []
    for name, (old, new) in versions.items():
        (fakes.data / f"show-{name}-old").write_text(uv_show_one(name, old))
        (fakes.data / f"show-{name}-new").write_text(uv_show_one(name, new))
    script = f"""
case "$1 $2" in
  "pip list") cat "$FAKE_DATA/listing" ;;
  "pip show")
    if [ -e "$FAKE_DATA/locked" ]; then f="$FAKE_DATA/show-$3-new"; else f="$FAKE_DATA/show-$3-old"; fi
    if [ -e "$f" ]; then cat "$f"; else echo "warning: Package(s) not found for: $3" >&2; exit 1; fi ;;
  lock*) echo "Resolved 12 packages in 3ms"; echo "lock-stderr" >&2; touch "$FAKE_DATA/locked"; exit {lock_exit} ;;
  sync*) echo "Installed 3 packages"; echo "sync-stderr" >&2; exit {sync_exit} ;;
  *) echo "unexpected: $*" >&2; exit 99 ;;
esac
"""
    return fakes.add("uv", script=script)


CARGO_ENV = {"CARGO_NET_OFFLINE": "true", "CARGO_TERM_COLOR": "never"}


def cargo_workspace(root: Path) -> Path:
    """A workspace of four crates: app depends on alpha and beta by path,
    alpha on alpha_extra. Nothing comes from a registry."""
    root.mkdir(parents=True, exist_ok=True)
    (root / "Cargo.toml").write_text('[workspace]\nmembers = ["app", "alpha", "alpha_extra", "beta"]\n'
                                     'resolver = "2"\n')
    crates = {
        "app": ('[dependencies]\nalpha = { path = "../alpha" }\nbeta = { path = "../beta" }\n', "0.1.0"),
        "alpha": ('[dependencies]\nalpha_extra = { path = "../alpha_extra" }\n', "0.1.0"),
        "alpha_extra": ("", "0.3.0"),
        "beta": ("", "0.2.0"),
    }
    for name, (deps, version) in crates.items():
        d = root / name
        (d / "src").mkdir(parents=True)
        (d / "Cargo.toml").write_text(
            f'[package]\nname = "{name}"\nversion = "{version}"\nedition = "2021"\n\n{deps}')
        (d / "src" / "lib.rs").write_text("pub fn f() {}\n")
    return root


def cargo_env(extra_path: Path | None = None) -> dict[str, str]:
    from conftest import clean_env

    env = clean_env(extra_path)
    env.update(CARGO_ENV)
    cargo = shutil.which("cargo", path=env["PATH"])
    assert cargo, "cargo is needed for these tests"
    return env


def cargo_tree(cwd: Path, *args: str) -> str:
    return subprocess.run(["cargo", "tree", *args], cwd=cwd, env={**os.environ, **CARGO_ENV},
                          capture_output=True, text=True, check=True).stdout
