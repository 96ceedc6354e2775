"""For the tests of scripts/fuzz.sh: a checkout of the script alone in a
temporary folder (its dependency installer and Clang syntax check stubbed
out), and stand-ins for the programs it runs."""
import pathlib
import shutil

SCRIPTS = pathlib.Path(__file__).resolve().parents[2] / "scripts"


def make_checkout(root):
    """root/checkout with scripts/fuzz.sh and an empty tests/fuzz; returns the checkout."""
    checkout = root / "checkout"
    (checkout / "scripts").mkdir(parents=True)
    shutil.copy(SCRIPTS / "fuzz.sh", checkout / "scripts" / "fuzz.sh")
    (checkout / "scripts" / "install-deps.sh").write_text("exit 0\n")
    (checkout / "scripts" / "clang-syntax-check.py").write_text("")
    (checkout / "tests" / "fuzz").mkdir(parents=True)
    return checkout


def write_program(path, text):
    """An executable script at path."""
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    path.chmod(0o755)
