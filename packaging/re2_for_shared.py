"""Makes Debian's static RE2 archive linkable into a shared object.

Usage: re2_for_shared.py OBJCOPY SOURCE.a TARGET.a

Debian compiles libre2.a as position-independent executable code, which is
fine everywhere except for one thread-local variable: RE2's constructor
stores `this` into `re2::hooks::context` with the local-exec TLS model
(`mov %reg,%fs:OFFSET`, relocation R_X86_64_TPOFF32), and the linker refuses
that relocation in a shared object. The variable only tells user-installed
RE2 hooks which expression is running; kestrix installs none, so those
stores are dead. This copies the archive and replaces each such store with a
nine-byte no-op, turning its relocation into R_X86_64_NONE; the member keeps
its size, so the archive's symbol index stays valid.

The same code reads the C library's `stderr` directly, as an executable may
(a copy relocation), which a shared object may not either. objcopy renames
that reference to `kx_re2_stderr`, a pointer of our own set to `stderr`
(packaging/re2_stderr.cpp).

It refuses (exit status 1) when the archive holds any other local-exec
reference or a store it does not recognise, rather than guess.
"""

import struct
import subprocess
import sys
from pathlib import Path

CONTEXT_SYMBOL = b"_ZN3re25hooks7contextE"
R_X86_64_NONE = 0
R_X86_64_TPOFF32 = 23
SHT_SYMTAB = 2
SHT_RELA = 4
NOP9 = bytes.fromhex("660f1f840000000000")  # nopw 0x0(%rax,%rax,1)


class Refused(Exception):
    pass


def _c_string(data: bytes, start: int) -> bytes:
    return data[start:data.index(b"\0", start)]


def patch_object(obj: bytearray, member: str) -> int:
    """Patches one ELF64 relocatable object in place; returns the stores removed."""
    if obj[:4] != b"\x7fELF" or obj[4] != 2 or obj[5] != 1:
        return 0  # not a little-endian ELF64 object: nothing of ours
    shoff, = struct.unpack_from("<Q", obj, 0x28)
    shentsize, shnum = struct.unpack_from("<HH", obj, 0x3A)
    sections = [struct.unpack_from("<IIQQQQIIQQ", obj, shoff + i * shentsize) for i in range(shnum)]
    patched = 0
    for sh_name, sh_type, _, _, offset, size, link, info, _, entsize in sections:
        if sh_type != SHT_RELA:
            continue
        symtab = sections[link]
        if symtab[1] != SHT_SYMTAB:
            continue
        strtab = sections[symtab[6]]
        target = sections[info]
        for pos in range(offset, offset + size, entsize):
            r_offset, r_info, _ = struct.unpack_from("<QQq", obj, pos)
            if r_info & 0xFFFFFFFF != R_X86_64_TPOFF32:
                continue
            sym = symtab[4] + (r_info >> 32) * symtab[9]
            st_name, = struct.unpack_from("<I", obj, sym)
            name = _c_string(obj, strtab[4] + st_name)
            if name != CONTEXT_SYMBOL:
                raise Refused(f"{member}: local-exec reference to {name.decode(errors='replace')}")
            # mov %reg,%fs:disp32 = 64 48|4c 89 (modrm: mod 00, rm 100) 25 disp32,
            # with the relocation on disp32.
            at = target[4] + r_offset - 5
            insn = obj[at:at + 9]
            if not (insn[0] == 0x64 and insn[1] in (0x48, 0x4C) and insn[2] == 0x89
                    and insn[3] & 0xC7 == 0x04 and insn[4] == 0x25):
                raise Refused(f"{member}: unexpected instruction {insn.hex()} at {r_offset:#x}")
            obj[at:at + 9] = NOP9
            struct.pack_into("<Q", obj, pos + 8, r_info & ~0xFFFFFFFF | R_X86_64_NONE)
            patched += 1
    return patched


def patch_archive(data: bytes) -> tuple[bytes, int]:
    if not data.startswith(b"!<arch>\n"):
        raise Refused("not an ar archive")
    out = bytearray(data)
    pos = 8
    patched = 0
    while pos + 60 <= len(out):
        header = out[pos:pos + 60]
        name = header[:16].decode(errors="replace").strip()
        size = int(header[48:58])
        body = out[pos + 60:pos + 60 + size]
        count = patch_object(body, name)
        if count:
            out[pos + 60:pos + 60 + size] = body
            patched += count
        pos += 60 + size + (size & 1)
    return bytes(out), patched


def main() -> int:
    objcopy = sys.argv[1]
    source, target = map(Path, sys.argv[2:4])
    try:
        data, patched = patch_archive(source.read_bytes())
    except Refused as error:
        print(f"re2_for_shared: {source}: {error}", file=sys.stderr)
        return 1
    if patched == 0:
        print(f"re2_for_shared: {source}: no local-exec store, copied as it is", file=sys.stderr)
    tmp = target.with_suffix(".tmp")
    tmp.write_bytes(data)
    subprocess.run([objcopy, "--redefine-sym", "stderr=kx_re2_stderr", str(tmp)], check=True)
    tmp.replace(target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
