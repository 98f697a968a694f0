"""The platform tag a built extension has earned, read from its ELF file.

A manylinux_2_Y tag promises that the file runs on any Linux whose glibc is
2.Y or newer. That holds when the file needs no shared library beyond the C
library's own and no glibc symbol version newer than 2.Y, so both are read
from the file itself (the dynamic section and the version-needs section);
a file that needs anything else gets the plain linux tag, which promises
nothing. Standard library only.
"""

import re
import struct
from pathlib import Path

# The C library's own objects: present on every glibc system.
C_LIBRARY = re.compile(r"(libc|libm|libpthread|libdl|librt)\.so\.\d+|ld-linux[-\w.]*\.so\.\d+")

SHT_DYNAMIC = 6
SHT_GNU_VERNEED = 0x6FFFFFFE
DT_NEEDED = 1


class ElfInfo:
    def __init__(self, needed: list[str], versions: dict[str, list[str]]):
        self.needed = needed        # DT_NEEDED entries, in file order
        self.versions = versions    # library -> symbol versions it must provide


def _c_string(data: bytes, start: int) -> str:
    return data[start:data.index(b"\0", start)].decode()


def read_elf(path: Path) -> ElfInfo:
    """Reads a little-endian ELF64 shared object. Raises ValueError otherwise."""
    data = path.read_bytes()
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        raise ValueError(f"{path} is not a little-endian 64-bit ELF file")
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum = struct.unpack_from("<HH", data, 0x3A)
    sections = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize) for i in range(shnum)]
    needed: list[str] = []
    versions: dict[str, list[str]] = {}
    for _, sh_type, _, _, offset, size, link, info, _, _ in sections:
        strings = sections[link][4] if link < len(sections) else 0
        if sh_type == SHT_DYNAMIC:
            for pos in range(offset, offset + size, 16):
                tag, value = struct.unpack_from("<qQ", data, pos)
                if tag == DT_NEEDED:
                    needed.append(_c_string(data, strings + value))
        elif sh_type == SHT_GNU_VERNEED:
            pos = offset
            for _ in range(info):  # sh_info counts the Verneed entries
                _, count, file_name, aux, next_entry = struct.unpack_from("<HHIII", data, pos)
                library = _c_string(data, strings + file_name)
                at = pos + aux
                for _ in range(count):
                    _, _, _, name, next_aux = struct.unpack_from("<IHHII", data, at)
                    versions.setdefault(library, []).append(_c_string(data, strings + name))
                    at += next_aux
                pos += next_entry
    return ElfInfo(needed, versions)


def platform_tag(info: ElfInfo, arch: str) -> tuple[str, str]:
    """The tag for `arch` (e.g. "x86_64") and why it was chosen."""
    foreign = [lib for lib in info.needed if not C_LIBRARY.fullmatch(lib)]
    if foreign:
        return f"linux_{arch}", "needs " + ", ".join(foreign)
    newest = (2, 5)  # the oldest glibc any manylinux tag names
    for library, names in info.versions.items():
        for name in names:
            match = re.fullmatch(r"GLIBC_(\d+)\.(\d+)(?:\.\d+)?", name)
            if match:
                newest = max(newest, (int(match[1]), int(match[2])))
            else:  # GLIBC_PRIVATE, or a version some other library defines
                return f"linux_{arch}", f"needs {name} from {library}"
    return f"manylinux_{newest[0]}_{newest[1]}_{arch}", f"newest symbol version GLIBC_{newest[0]}.{newest[1]}"
