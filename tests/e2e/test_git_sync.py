"""`kestrix git sync` against real git, with a local bare repository as origin."""

import os
import subprocess
from pathlib import Path

import pytest

from conftest import clean_env, kestrix_path, run_on_pty

RULE = "─" * 40
SEP = f"\n{RULE}\n\n"
GIT_IDENTITY = {
    "GIT_AUTHOR_NAME": "Tess", "GIT_AUTHOR_EMAIL": "tess@example.com",
    "GIT_COMMITTER_NAME": "Tess", "GIT_COMMITTER_EMAIL": "tess@example.com",
    "GIT_CONFIG_GLOBAL": "/dev/null", "GIT_CONFIG_NOSYSTEM": "1",
}
YELLOW = "\x1b[0m\x1b[33m"
RESET = "\x1b[0m"


def git(cwd: Path, *args: str) -> str:
    done = subprocess.run(["git", *args], cwd=cwd, env=clean_env(**GIT_IDENTITY), capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout.strip()


def env(**extra) -> dict[str, str]:
    return clean_env(**GIT_IDENTITY, **extra)


@pytest.fixture
def repos(tmp_path):
    """origin.git (bare; HEAD on "trunk", also a "feature" branch) and a clone
    "work" with "feature" checked out."""
    seed = tmp_path / "seed"
    seed.mkdir()
    git(seed, "init", "-q", "-b", "trunk")
    (seed / "README.md").write_text("hello\n")
    git(seed, "add", ".")
    git(seed, "commit", "-q", "-m", "first")
    git(seed, "checkout", "-q", "-b", "feature")
    (seed / "feature.txt").write_text("f\n")
    git(seed, "add", ".")
    git(seed, "commit", "-q", "-m", "feature")
    origin = tmp_path / "origin.git"
    git(tmp_path, "clone", "-q", "--bare", str(seed), str(origin))
    git(origin, "symbolic-ref", "HEAD", "refs/heads/trunk")
    git(tmp_path, "clone", "-q", str(origin), "work")
    work = tmp_path / "work"
    git(work, "checkout", "-q", "feature")
    return tmp_path


def push_readme_change(root: Path, text: str):
    """Another clone changes README.md on trunk and pushes it."""
    other = root / "other"
    git(root, "clone", "-q", "-b", "trunk", str(root / "origin.git"), "other")
    (other / "README.md").write_text(text)
    git(other, "commit", "-q", "-am", "change readme")
    git(other, "push", "-q", "origin", "trunk")


def checkout_block(branch: str) -> str:
    return f"\nYour branch is up to date with 'origin/{branch}'.\nSwitched to branch '{branch}'\n"


def test_checks_out_and_pulls_the_remote_default_branch(repos, kestrix):
    done = kestrix("git", "sync", cwd=repos / "work", env=env())
    origin = repos / "origin"
    assert done.returncode == 0, done.stderr
    assert done.stdout.decode() == (
        checkout_block("trunk") + SEP
        + f"\nAlready up to date.\nFrom {origin}\n * branch            trunk      -> FETCH_HEAD\n" + SEP
    )
    # Standard output is a pipe: no spinner, so no completion lines.
    assert done.stderr.decode() == "✓ Done.\n"
    assert git(repos / "work", "branch", "--show-current") == "trunk"


@pytest.mark.parametrize("setup, want", [
    # No symbolic HEAD in ls-remote's answer (origin's HEAD names no branch);
    # the clone's refs/remotes/origin/HEAD decides.
    ("unborn-origin-head", "trunk"),
    # Neither ls-remote nor refs/remotes/origin/HEAD: `remote show` guesses
    # the branch from a detached origin HEAD.
    ("detached-origin-head", "trunk"),
])
def test_default_branch_fallbacks(repos, kestrix, setup, want):
    origin, work = repos / "origin.git", repos / "work"
    if setup == "unborn-origin-head":
        git(origin, "symbolic-ref", "HEAD", "refs/heads/gone")
        git(work, "remote", "set-head", "origin", "trunk")
    else:
        git(origin, "update-ref", "--no-deref", "HEAD", git(origin, "rev-parse", "trunk"))
        git(work, "remote", "set-head", "origin", "-d")
    ls_remote = git(work, "ls-remote", "--symref", "origin", "HEAD")
    assert not ls_remote.startswith("ref:")

    done = kestrix("git", "sync", "--dry-run", cwd=work, env=env())
    assert done.returncode == 0, done.stderr
    assert done.stdout.decode() == f"git checkout {want}\n{SEP}git pull origin {want}\n{SEP}git fetch --all\n"
    assert done.stderr.decode() == "✓ Done.\n"
    assert git(work, "branch", "--show-current") == "feature"  # a dry run changes nothing


@pytest.mark.parametrize("args, where, want_err", [
    (["--current"], "detached",
     "Error: Could not determine current branch. Are you in a git repository?\n"),
    ([], "outside",
     "Error: Could not determine default branch. Are you in a git repository?\n"),
    (["--current"], "outside",
     "Error: Could not determine current branch. Are you in a git repository?\n"),
])
def test_detection_errors(repos, kestrix, args, where, want_err):
    if where == "detached":
        cwd = repos / "work"
        git(cwd, "checkout", "-q", "--detach")
    else:
        cwd = repos / "elsewhere"
        cwd.mkdir()
    done = kestrix("git", "sync", *args, cwd=cwd, env=env(GIT_CEILING_DIRECTORIES=str(repos)))
    assert done.returncode == 1
    assert done.stdout == b""
    assert done.stderr.decode() == want_err


def test_dry_run_current_starts_with_a_separator(repos, kestrix):
    done = kestrix("git", "sync", "--current", "--dry-run", cwd=repos / "work", env=env())
    assert done.returncode == 0, done.stderr
    assert done.stdout.decode() == f"{SEP}git pull origin feature\n{SEP}git fetch --all\n"
    assert done.stderr.decode() == "✓ Done.\n"


def test_pull_diffstat_is_highlighted_on_a_terminal(repos):
    push_readme_change(repos, "hello, world\n")
    work = repos / "work"
    old, new = git(work, "rev-parse", "--short", "trunk"), git(repos / "origin.git", "rev-parse", "--short", "trunk")

    screen, _, err, status = run_on_pty(["git", "sync"], on_pty=("stdout",), cwd=work, env=env())
    assert status == 0, err
    pull_out = (
        f"Updating {old}..{new}\n"
        f"{YELLOW}Fast-forward\n{RESET}"
        f"{YELLOW} README.md | 2 +-\n{RESET}"
        " 1 file changed, 1 insertion(+), 1 deletion(-)\n"
        f"From {repos / 'origin'}\n * branch            trunk      -> FETCH_HEAD\n"
        f"   {old}..{new}  trunk      -> origin/trunk\n"
    )
    want = (
        checkout_block("trunk") + RESET + SEP + "\n" + pull_out + RESET + SEP
    ).replace("\n", "\r\n")
    assert screen.decode() == want
    # Spinners run because standard output is a terminal; each completed
    # step leaves its line in place of the spinner.
    text = err.decode()
    completions = [text.index(f"\r\x1b[K✓ {line}\n") for line in
                   ["Checked out [trunk]", "Pulled origin [trunk]", "Fetched all"]]
    assert completions == sorted(completions)
    assert text.endswith("\r\x1b[K✓ Fetched all\n✓ Done.\n")
    assert git(work, "log", "-1", "--format=%s") == "change readme"


def test_failing_pull_stops_with_status_1(repos, kestrix):
    work = repos / "work"
    git(work, "checkout", "-q", "-b", "local-only")
    done = kestrix("git", "sync", "--current", cwd=work, env=env())
    assert done.returncode == 1
    assert done.stdout.decode() == SEP + "\nfatal: couldn't find remote ref refs/heads/local-only\n"
    assert done.stderr.decode() == (
        "✗ Pulling origin [local-only]\n"
        "✗ Command: `git pull origin local-only` failed.\n"
    )


def test_failure_lines_are_red_on_a_terminal(repos):
    work = repos / "work"
    git(work, "checkout", "-q", "-b", "local-only")
    screen, out, _, status = run_on_pty(["git", "sync", "--current"], on_pty=("stderr",), cwd=work, env=env())
    assert status == 1
    assert out.decode() == SEP + "\nfatal: couldn't find remote ref refs/heads/local-only\n"
    assert screen.decode() == (
        "\x1b[0m\x1b[31m✗ Pulling origin [local-only]\r\n\x1b[0m"
        "\x1b[0m\x1b[31m✗ Command: `git pull origin local-only` failed.\r\n\x1b[0m"
    )


@pytest.mark.parametrize("args", [[], ["--dry-run"]])
def test_an_unknown_remote_head_is_no_branch(repos, kestrix, args):
    origin, work = repos / "origin.git", repos / "work"
    git(origin, "symbolic-ref", "HEAD", "refs/heads/gone")
    git(work, "remote", "set-head", "origin", "-d")
    assert "HEAD branch: (unknown)" in git(work, "remote", "show", "origin")
    done = kestrix("git", "sync", *args, cwd=work, env=env())
    assert (done.returncode, done.stdout) == (1, b"")
    assert done.stderr.decode() == "Error: Could not determine default branch. Are you in a git repository?\n"
    assert git(work, "branch", "--show-current") == "feature"


def test_in_a_fork_origins_default_branch_is_checked_out(repos, kestrix):
    work = repos / "work"
    git(repos, "clone", "-q", "--bare", str(repos / "origin.git"), "upstream.git")
    git(work, "remote", "add", "upstream", str(repos / "upstream.git"))
    git(work, "fetch", "-q", "upstream")
    git(work, "branch", "-q", "-D", "trunk")
    done = kestrix("git", "sync", cwd=work, env=env())
    assert done.returncode == 0, done.stderr
    assert git(work, "branch", "--show-current") == "trunk"
    assert git(work, "rev-parse", "--abbrev-ref", "trunk@{upstream}") == "origin/trunk"


def test_a_dry_run_whose_reader_has_gone_ends_quietly(repos):
    read_end, write_end = os.pipe()
    os.close(read_end)  # `| true` that has already quit
    try:
        done = subprocess.run([kestrix_path(), "git", "sync", "--dry-run"], cwd=repos / "work", env=env(),
                              stdout=write_end, stderr=subprocess.PIPE, timeout=30)
    finally:
        os.close(write_end)
    assert (done.returncode, done.stderr) == (0, b"")


EVIL = "#!/bin/sh\ntouch \"$(dirname \"$0\")/PWNED\"\nexec git-upload-pack \"$@\"\n"


@pytest.mark.parametrize("where, name", [
    ("origin", "-f"),
    ("origin", "--upload-pack=./evil"),
    ("work", "-f"),  # the branch checked out, with --current
])
def test_a_branch_name_that_looks_like_an_option_is_refused(repos, kestrix, where, name):
    origin, work = repos / "origin.git", repos / "work"
    (work / "evil").write_text(EVIL)
    (work / "evil").chmod(0o755)
    (work / "README.md").write_text("uncommitted work\n")
    repo = origin if where == "origin" else work
    git(repo, "update-ref", f"refs/heads/{name}", git(repo, "rev-parse", "trunk"))
    git(repo, "symbolic-ref", "HEAD", f"refs/heads/{name}")
    done = kestrix("git", "sync", *(["--current"] if where == "work" else []), cwd=work, env=env())
    assert (done.returncode, done.stdout) == (1, b"")
    assert done.stderr.decode() == (f"Error: Refusing the branch name '{name}' that git reported: a name starting "
                                    "with '-' would be taken for an option\n")
    assert (work / "README.md").read_text() == "uncommitted work\n"
    assert not (work / "PWNED").exists()


def test_git_output_keeps_its_colours_but_nothing_else(repos, kestrix):
    work = repos / "work"
    push_readme_change(repos, "changed\n")
    hook = work / ".git" / "hooks" / "post-merge"
    hook.write_text("#!/bin/sh\nprintf 'hook \\033[32mgreen\\033[0m\\033]0;owned\\007\\033[2J\\033[?1049h done\\n'\n")
    hook.chmod(0o755)
    done = kestrix("git", "sync", cwd=work, env=env())
    assert done.returncode == 0, done.stderr
    out = done.stdout.decode()
    assert "hook \x1b[32mgreen\x1b[0m done\n" in out
    assert "\x1b]" not in out and "\x1b[2J" not in out and "\x1b[?" not in out
