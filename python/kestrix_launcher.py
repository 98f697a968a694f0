"""The `kestrix` console script: runs the command line and turns its outcome
into an exit status without showing Python tracebacks."""

import sys

import kestrix


def main() -> int:
    try:
        kestrix.run_cli()
    except KeyboardInterrupt:
        return 130
    except RuntimeError as error:
        print(f"Error: {error}", file=sys.stderr)
        return 1
    except kestrix.InternalError as error:
        print(f"kestrix: internal error: {error}", file=sys.stderr)
        return 101
    return 0


if __name__ == "__main__":
    sys.exit(main())
