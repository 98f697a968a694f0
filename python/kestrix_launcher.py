"""The `kestrix` console script: runs the command line and turns its outcome
into an exit status without showing Python tracebacks."""

import sys

import kestrix


def _run() -> int:
    try:
        kestrix.run_cli()
    except RuntimeError as error:
        print(f"Error: {error}", file=sys.stderr)
        return 1
    except kestrix.InternalError as error:
        print(f"kestrix: internal error: {error}", file=sys.stderr)
        return 101
    return 0


def main() -> int:
    # The interrupt may land while an error is being printed, too.
    try:
        return _run()
    except KeyboardInterrupt:
        return 130


if __name__ == "__main__":
    sys.exit(main())
