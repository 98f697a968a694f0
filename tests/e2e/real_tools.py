"""A test bed for the real Poetry and the real Cargo, offline: tiny wheels
served as a PEP 503 simple index from a server of our own on 127.0.0.1, a
Cargo local registry of tiny crates, and the environments that keep each
tool's cache, configuration and home inside the test's directory."""

import base64
import hashlib
import html
import http.server
import io
import json
import os
import re
import shutil
import tarfile
import threading
import zipfile
from pathlib import Path

import pexpect

from conftest import clean_env, kestrix_path

ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


def screen_lines(data: bytes) -> list[str]:
    """The drawn lines, escape sequences and carriage returns left out."""
    return [line for line in re.split(r"[\r\n]+", ANSI.sub(b"", data).decode()) if line]


def answer_picker(args: list[str], project: Path, env: dict, keys: list[str], timeout: float = 120):
    """Runs kestrix on a pseudo-terminal until its picker shows, sends the
    keys, and waits for the end: (lines drawn before the keys, all lines
    drawn, exit status)."""
    child = pexpect.spawn(kestrix_path(), args, cwd=project, env=env, dimensions=(30, 100), timeout=timeout)
    child.expect_exact(b"type to filter")
    first = screen_lines(child.before)
    for key in keys:
        child.send(key)
    child.expect(pexpect.EOF)
    child.close()
    return first, screen_lines(child.before), child.exitstatus

POETRY = "/usr/bin/poetry"  # Debian's python3-poetry


# --- Python packages ---------------------------------------------------------

def build_wheel(dest: Path, name: str, version: str, requires: tuple[str, ...] = ()) -> Path:
    """A pure-Python wheel of one module, with its metadata and RECORD."""
    module = name.replace("-", "_")
    dist = f"{module}-{version}.dist-info"
    files = {
        f"{module}/__init__.py": f"__version__ = {version!r}\n",
        f"{dist}/METADATA": (f"Metadata-Version: 2.1\nName: {name}\nVersion: {version}\nSummary: tiny {name}\n"
                             + "".join(f"Requires-Dist: {r}\n" for r in requires)),
        f"{dist}/WHEEL": "Wheel-Version: 1.0\nGenerator: kestrix-tests\nRoot-Is-Purelib: true\nTag: py3-none-any\n",
    }
    record = []
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for path, text in files.items():
            data = text.encode()
            z.writestr(path, data)
            digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
            record.append(f"{path},sha256={digest},{len(data)}")
        record.append(f"{dist}/RECORD,,")
        z.writestr(f"{dist}/RECORD", "\n".join(record) + "\n")
    path = dest / f"{module}-{version}-py3-none-any.whl"
    path.write_bytes(buf.getvalue())
    return path


class SimpleIndex:
    """A PEP 503 simple index on 127.0.0.1 (port 0) whose published files can
    change between requests: `publish` adds wheels, `reset` starts over."""

    def __init__(self, wheel_dir: Path):
        self.wheel_dir = wheel_dir
        self.lock = threading.Lock()
        self.files: dict[str, dict[str, Path]] = {}  # project -> file name -> wheel
        index = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                status, body, kind = index.answer(self.path)
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/simple/"

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def reset(self):
        with self.lock:
            self.files = {}

    def publish(self, name: str, version: str, requires: tuple[str, ...] = ()):
        wheel = self.wheel_dir / f"{name.replace('-', '_')}-{version}-py3-none-any.whl"
        if not wheel.exists():
            build_wheel(self.wheel_dir, name, version, requires)
        with self.lock:
            self.files.setdefault(normalize(name), {})[wheel.name] = wheel

    def answer(self, path: str) -> tuple[int, bytes, str]:
        parts = [p for p in path.split("?")[0].split("/") if p]
        with self.lock:
            files = {k: dict(v) for k, v in self.files.items()}
        page = "text/html"
        if parts == ["simple"]:
            links = "".join(f'<a href="/simple/{n}/">{n}</a>\n' for n in sorted(files))
            return 200, f"<html><body>\n{links}</body></html>\n".encode(), page
        if len(parts) == 2 and parts[0] == "simple" and normalize(parts[1]) in files:
            links = "".join(
                f'<a href="/files/{html.escape(f)}#sha256={hashlib.sha256(w.read_bytes()).hexdigest()}">{f}</a><br/>\n'
                for f, w in sorted(files[normalize(parts[1])].items()))
            return 200, f"<html><body>\n{links}</body></html>\n".encode(), page
        if len(parts) == 2 and parts[0] == "files":
            for project in files.values():
                if parts[1] in project:
                    return 200, project[parts[1]].read_bytes(), "application/octet-stream"
        return 404, b"not found\n", "text/plain"


def normalize(name: str) -> str:
    return re.sub(r"[-_.]+", "-", name).lower()


def poetry_pyproject(index_url: str, deps: dict[str, str], extra: str = "") -> str:
    """A Poetry 1.3 project whose only source is the local index."""
    lines = "".join(f'{n} = "{c}"\n' for n, c in deps.items())
    return (f'{extra}[tool.poetry]\nname = "app"\nversion = "0.1.0"\ndescription = ""\n'
            'authors = ["Test <test@example.com>"]\n\n'
            f'[tool.poetry.dependencies]\npython = "^3.8"\n{lines}\n'
            f'[[tool.poetry.source]]\nname = "local"\nurl = "{index_url}"\ndefault = true\n\n'
            '[build-system]\nrequires = ["poetry-core"]\nbuild-backend = "poetry.core.masonry.api"\n')


def poetry_env(home: Path, **overrides) -> dict[str, str]:
    """Poetry's cache, configuration and keyring inside `home`, the project's
    environment in the project, and only the system's directories on PATH."""
    env = clean_env(None, PATH="/usr/bin:/bin", HOME=str(home), NO_SPINNER=None, **overrides)
    env.update({
        "POETRY_CACHE_DIR": str(home / "poetry-cache"),
        "POETRY_CONFIG_DIR": str(home / "poetry-config"),
        "POETRY_VIRTUALENVS_IN_PROJECT": "true",
        "POETRY_NO_INTERACTION": "1",
        "PYTHON_KEYRING_BACKEND": "keyring.backends.null.Keyring",
    })
    env.pop("TERM_PROGRAM", None)
    env.update({k: v for k, v in overrides.items() if v is not None})
    return env


def poetry_lock_versions(project: Path) -> dict[str, str]:
    """name -> version of every package in poetry.lock."""
    return lock_versions((project / "poetry.lock").read_text())


def lock_versions(text: str) -> dict[str, str]:
    found = {}
    for block in text.split("[[package]]")[1:]:
        name = re.search(r'^name = "([^"]+)"', block, re.M).group(1)
        version = re.search(r'^version = "([^"]+)"', block, re.M).group(1)
        found.setdefault(name, version)
    return found


def installed_versions(project: Path) -> dict[str, str]:
    """name -> version of every distribution in the project's .venv."""
    found = {}
    for meta in project.glob(".venv/lib/python3*/site-packages/*.dist-info/METADATA"):
        text = meta.read_text()
        name = re.search(r"^Name: (.+)$", text, re.M).group(1).strip()
        found[normalize(name)] = re.search(r"^Version: (.+)$", text, re.M).group(1).strip()
    return found


# --- Rust crates ---------------------------------------------------------------

def _index_path(name: str) -> str:
    if len(name) <= 2:
        return f"{len(name)}/{name}"
    if len(name) == 3:
        return f"3/{name[0]}/{name}"
    return f"{name[:2]}/{name[2:4]}/{name}"


class LocalRegistry:
    """A Cargo local registry (an index of JSON lines and .crate files)."""

    def __init__(self, root: Path):
        self.root = root
        (root / "index").mkdir(parents=True, exist_ok=True)

    def publish(self, name: str, version: str, deps: dict[str, str] | None = None):
        base = f"{name}-{version}"
        deps = deps or {}
        manifest = (f'[package]\nname = "{name}"\nversion = "{version}"\nedition = "2021"\n\n[dependencies]\n'
                    + "".join(f'{d} = "{r}"\n' for d, r in deps.items()))
        buf = io.BytesIO()
        with tarfile.open(fileobj=buf, mode="w:gz") as tar:
            for path, text in ((f"{base}/Cargo.toml", manifest), (f"{base}/src/lib.rs", "pub fn f() {}\n")):
                data = text.encode()
                info = tarfile.TarInfo(path)
                info.size, info.mtime = len(data), 0
                tar.addfile(info, io.BytesIO(data))
        data = buf.getvalue()
        (self.root / f"{base}.crate").write_bytes(data)
        entry = {"name": name, "vers": version, "cksum": hashlib.sha256(data).hexdigest(), "features": {},
                 "yanked": False,
                 "deps": [{"name": d, "req": r, "features": [], "optional": False, "default_features": True,
                           "target": None, "kind": "normal"} for d, r in deps.items()]}
        index = self.root / "index" / _index_path(name)
        index.parent.mkdir(parents=True, exist_ok=True)
        with index.open("a") as f:
            f.write(json.dumps(entry) + "\n")


def cargo_project(path: Path, registry: LocalRegistry, deps: str, config_extra: str = "") -> Path:
    """A library crate `app` with the given [dependencies] lines, whose
    crates-io source is replaced by the local registry."""
    (path / "src").mkdir(parents=True)
    (path / "src" / "lib.rs").write_text("")
    (path / "Cargo.toml").write_text(
        f'[package]\nname = "app"\nversion = "0.1.0"\nedition = "2021"\n\n[dependencies]\n{deps}')
    (path / ".cargo").mkdir()
    (path / ".cargo" / "config.toml").write_text(
        '[source.crates-io]\nreplace-with = "local"\n\n'
        f'[source.local]\nlocal-registry = "{registry.root}"\n\n[net]\noffline = true\n' + config_extra)
    return path


def real_cargo() -> Path:
    """rustup's cargo: on PATH, or in ~/.cargo/bin."""
    found = shutil.which("cargo") or shutil.which("cargo", path=str(Path.home() / ".cargo" / "bin"))
    assert found, "cargo is needed for these tests"
    return Path(found)


def cargo_home_env(home: Path, **overrides) -> dict[str, str]:
    """A private CARGO_HOME, the toolchains of the machine's rustup, and a
    PATH of cargo's directory and the system's (for the linker)."""
    cargo = real_cargo()
    env = clean_env(None, PATH=f"{cargo.parent}:/usr/bin:/bin", NO_SPINNER=None)
    env["CARGO_HOME"] = str(home / "cargo-home")
    env["RUSTUP_HOME"] = os.environ.get("RUSTUP_HOME") or str(Path.home() / ".rustup")
    for key in ("CARGO_TERM_COLOR", "CARGO_TERM_UNICODE", "CARGO_TARGET_DIR", "CARGO_NET_OFFLINE"):
        env.pop(key, None)
    env.update({k: v for k, v in overrides.items() if v is not None})
    return env


def cargo_lock_versions(project: Path) -> dict[str, list[str]]:
    """name -> every version locked for it in Cargo.lock."""
    found: dict[str, list[str]] = {}
    for block in (project / "Cargo.lock").read_text().split("[[package]]")[1:]:
        name = re.search(r'^name = "([^"]+)"', block, re.M).group(1)
        found.setdefault(name, []).append(re.search(r'^version = "([^"]+)"', block, re.M).group(1))
    return found
