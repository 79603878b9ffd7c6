#!/usr/bin/python3
"""The installer on a demo bundle, everything it downloads served on this machine.

Run by "./run demo" after the release build: python3 TBInstallDemo.py --build build/release

In a new temporary folder it makes a test certificate authority (openssl), serves the plain
download over TLS with TBInstallFileServer.py and the signed one from a stand-in of a storage
bucket (TBS3TestServer.py, which checks every signature with botocore), both on 127.0.0.1 under
real-looking host names (TB_HTTP_CONNECT_TO, the authority in TB_HTTP_CA_BUNDLE). It builds
"Démo Installer.app" around the installer program (hard-linked, else copied: its own path finds
its bundle) with a download list, storage keys, "startatend" 0, an install root inside the
folder, "Icon.png", the settings defaults and an Installs tree of one application and one
plug-in. HOME and XDG_DATA_HOME lie inside the folder too. Without DISPLAY it starts Xvfb.

It runs the installer, follows its window through the widget dump (TB_WUI_DUMP), saves a PNG of
the window into the build folder (it outlives the temporary one) and prints its path, presses Close on Xvfb (on a real display the user does), prints
the installed tree and whether it is the expected one, and ends what it started by PID.
Exit status 0 when the tree is the expected one.
"""

import argparse
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))

BUCKET_HOST = "tb-demo-releases.s3.eu-west-1.amazonaws.com"
FILES_HOST = "downloads.tb-demo.example.com"
REGION = "eu-west-1"
ACCESS_KEY = "AKIATBDEMO0INSTALL01"
SECRET_KEY = "tbDemo/Secret+Key/0123456789abcdefghijklm"

BUNDLE = "Démo Installer.app"
PROGRAM = "Démo Installer"
APP = "Demo Viewer.app"
PLUGIN = "Demo.plugin"
TITLE = "Installation"

# How long each wait may take on a loaded machine.
START_SECONDS = 60
INSTALL_SECONDS = 180
EXIT_SECONDS = 30


def say(text):
    print(text, flush=True)


def nls_texts():
    """The window's texts as the installer shows them (its English translation file)."""
    texts = {}
    with open(os.path.join(SOURCE, "Resources", "NLS", "TBInstallUI.txt"), encoding="utf-8") as f:
        for line in f:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep:
                texts[key] = value
    return texts


def write(path, data, mode=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))
    if mode is not None:
        os.chmod(path, mode)


def demo_bytes(n, seed):
    """Bytes that differ from one offset to the next, so a shifted or cut copy shows."""
    out = bytearray(n)
    x = seed * 2654435761 + 1
    for i in range(n):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = (x >> 16) & 0xFF
    return bytes(out)


def run_quiet(args, **kwargs):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)


def make_authority(folder):
    """A CA and one server certificate for both host names (and 127.0.0.1)."""
    curve = "ec_paramgen_curve:prime256v1"
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, cert = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(folder, "server.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=DNS:%s,DNS:%s,DNS:localhost,IP:127.0.0.1\n" % (FILES_HOST, BUCKET_HOST))
        f.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run_quiet(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", curve, "-nodes", "-keyout", ca_key,
               "-out", ca, "-days", "2", "-subj", "/CN=TB Demo CA",
               "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
    run_quiet(["openssl", "req", "-newkey", "ec", "-pkeyopt", curve, "-nodes", "-keyout", key, "-out", csr,
               "-subj", "/CN=" + FILES_HOST])
    run_quiet(["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
               "-out", cert, "-days", "2", "-extfile", ext])
    return ca, cert, key


class Started:
    """What the demo started, ended by PID in reverse order."""

    def __init__(self):
        self.processes = []

    def add(self, name, process):
        self.processes.append((name, process))
        return process

    def end_all(self):
        for name, process in reversed(self.processes):
            if process.poll() is not None:
                continue
            if process.stdin:
                try:
                    process.stdin.close()
                except OSError:
                    pass
                try:
                    process.wait(timeout=3)
                    say("ended %s (pid %d)" % (name, process.pid))
                    continue
                except subprocess.TimeoutExpired:
                    pass
            os.kill(process.pid, signal.SIGTERM)
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.kill(process.pid, signal.SIGKILL)
                process.wait()
            say("ended %s (pid %d)" % (name, process.pid))


def start_server(started, name, args):
    """A loopback server that prints its port and serves until its standard input closes."""
    process = started.add(name, subprocess.Popen(["/usr/bin/python3"] + args, stdin=subprocess.PIPE,
                                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL))
    line = process.stdout.readline()
    if not line.strip().isdigit():
        raise RuntimeError(name + " did not start")
    return int(line)


def start_xvfb(started):
    read, write_end = os.pipe()
    process = started.add("Xvfb", subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "1024x768x24", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    os.close(write_end)
    number = b""
    deadline = time.time() + START_SECONDS
    while not number.endswith(b"\n") and time.time() < deadline:
        piece = os.read(read, 16)
        if not piece:
            break
        number += piece
    os.close(read)
    if not number.strip().isdigit():
        raise RuntimeError("Xvfb did not start")
    return ":" + number.decode().strip()


def unescape(field):
    out, i = [], 0
    while i < len(field):
        c = field[i]
        if c == "\\" and i + 1 < len(field):
            out.append({"t": "\t", "n": "\n", "r": "\r"}.get(field[i + 1], field[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read_dump(path):
    """The window's widgets at its last present, by their last path component: path, class,
    shown, screen rectangle (left, top, right, bottom) and text, one line each, tab-separated."""
    widgets = {}
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        return widgets
    for line in lines:
        fields = line.split("\t")
        if len(fields) != 5:
            continue
        try:
            rect = [int(v) for v in fields[3].split(",")]
        except ValueError:
            continue
        path = unescape(fields[0])
        widgets[path.rsplit("/", 1)[-1]] = {"path": path, "class": fields[1], "visible": fields[2] == "1",
                                            "rect": rect, "text": unescape(fields[4])}
    return widgets


def wait_for(condition, seconds, process):
    deadline = time.time() + seconds
    while time.time() < deadline:
        result = condition()
        if result:
            return result
        if process.poll() is not None:
            return condition()
        time.sleep(0.1)
    return None


def click(display, rect):
    x = int((rect[0] + rect[2]) / 2)
    y = int((rect[1] + rect[3]) / 2)
    env = dict(os.environ, DISPLAY=display)
    run_quiet(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=env)


def describe_tree(root):
    """path, mode, size and link text of everything below root, in name order."""
    lines = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(dirs + files):
            path = os.path.join(folder, name)
            st = os.lstat(path)
            relative = path[len(root):]
            if stat.S_ISLNK(st.st_mode):
                lines.append("%s  link  -> %s" % (relative, os.readlink(path)))
            elif stat.S_ISDIR(st.st_mode):
                lines.append("%s/  %04o" % (relative, stat.S_IMODE(st.st_mode)))
            else:
                lines.append("%s  %04o  %d bytes" % (relative, stat.S_IMODE(st.st_mode), st.st_size))
    return sorted(lines)


def tree_entries(root):
    """relative path -> ("file", mode, bytes) / ("link", text) / ("dir",) for comparison."""
    entries = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            relative = path[len(root):]
            if stat.S_ISLNK(st.st_mode):
                entries[relative] = ("link", os.readlink(path))
            elif stat.S_ISDIR(st.st_mode):
                entries[relative] = ("dir",)
            else:
                with open(path, "rb") as f:
                    entries[relative] = ("file", stat.S_IMODE(st.st_mode), f.read())
    return entries


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the release build folder")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    # The window's picture outlives the temporary folder: it goes to the build folder.
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    installer = os.path.join(build, "TBInstaller")
    screenshot = os.path.join(build, "TBScreenshot")
    for program in (installer, screenshot):
        if not os.access(program, os.X_OK):
            say("missing program: " + program)
            return 1

    texts = nls_texts()
    folder = tempfile.mkdtemp(prefix="tb-demo-")
    say("demo folder: " + folder)
    started = Started()
    try:
        return run(folder, installer, screenshot, texts, started, os.path.join(build, "TBInstallDemo-window.png"))
    finally:
        started.end_all()
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


def run(folder, installer, screenshot, texts, started, shot):
    authority = os.path.join(folder, "authority")
    os.makedirs(authority)
    tb_ca, cert, key = make_authority(authority)

    # What the two servers hand out.
    files = os.path.join(folder, "served", "files")
    bucket = os.path.join(folder, "served", "bucket")
    welcome = "Welcome to the Demo Viewer.\nIt came with a plain GET over TLS.\n".encode()
    data = demo_bytes(400000, 3)
    write(os.path.join(files, "demo", "welcome.txt"), welcome)
    write(os.path.join(bucket, "releases", "1.0", "viewer-data.bin"), data)

    files_port = start_server(started, "file server", [
        os.path.join(SOURCE, "TB.Install.UI.Mac", "Tests", "Python", "TBInstallFileServer.py"),
        "--root", files, "--cert", cert, "--key", key])
    bucket_port = start_server(started, "bucket server", [
        os.path.join(SOURCE, "TB.System.IO", "Tests", "Python", "TBS3TestServer.py"),
        "--cert", cert, "--key", key, "--root", bucket, "--host", BUCKET_HOST, "--region", REGION,
        "--access", ACCESS_KEY, "--secret", SECRET_KEY])
    say("file server on 127.0.0.1:%d as %s, bucket on 127.0.0.1:%d as %s" % (
        files_port, FILES_HOST, bucket_port, BUCKET_HOST))

    # The bundle.
    bundle = os.path.join(folder, BUNDLE)
    macos = os.path.join(bundle, "Contents", "MacOS")
    resources = os.path.join(bundle, "Contents", "Resources")
    os.makedirs(macos)
    program = os.path.join(macos, PROGRAM)
    try:
        os.link(installer, program)
    except OSError:
        shutil.copy2(installer, program)
    root = os.path.join(folder, "root")
    os.makedirs(root)
    resources_dir = resources
    welcome_path = "/Applications/%s/Contents/Resources/welcome.txt" % APP
    data_path = "/Applications/%s/Contents/Resources/viewer-data.bin" % APP
    write(os.path.join(resources_dir, "todownload"),
          "https://%s/demo/welcome.txt\n%s\nplain\n%d\n" % (FILES_HOST, welcome_path, len(welcome)) +
          "https://%s/releases/1.0/viewer-data.bin\n%s\nplain\n%d\n" % (BUCKET_HOST, data_path, len(data)))
    write(os.path.join(resources_dir, "s3Access"), ACCESS_KEY + "\n" + SECRET_KEY + "\n")
    write(os.path.join(resources_dir, "startatend"), "0\n")
    write(os.path.join(resources_dir, "installroot"), root + "\n")
    shutil.copy2(os.path.join(HERE, "Icon.png"), os.path.join(resources_dir, "Icon.png"))
    settings = os.path.join(resources_dir, "Settings")
    os.makedirs(settings)
    source_settings = os.path.join(SOURCE, "Resources", "Settings")
    for name in sorted(os.listdir(source_settings)):
        if name.endswith(".xml"):
            shutil.copy2(os.path.join(source_settings, name), os.path.join(settings, name))

    installs = os.path.join(resources_dir, "Installs")
    app = os.path.join(installs, "Applications", APP)
    plugin = os.path.join(installs, "Library", "Internet Plug-Ins", PLUGIN)
    viewer = "#!/bin/sh\necho 'Demo Viewer 1.0'\n"
    info = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist><dict><key>Name</key><string>Demo Viewer</string></dict></plist>\n"
    plugin_info = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist><dict><key>Name</key><string>Demo Plug-in</string></dict></plist>\n"
    plugin_code = demo_bytes(20000, 9)
    write(os.path.join(app, "Contents", "MacOS", "Demo Viewer"), viewer, 0o755)
    write(os.path.join(app, "Contents", "Info.plist"), info, 0o644)
    os.symlink("Demo Viewer", os.path.join(app, "Contents", "MacOS", "viewer"))
    write(os.path.join(plugin, "Contents", "Info.plist"), plugin_info, 0o644)
    write(os.path.join(plugin, "Contents", "MacOS", "Demo"), plugin_code, 0o755)

    # What the installation must leave below the root, and nothing else.
    in_app = "/Applications/" + APP
    copied_plugin = in_app + "/Resources/Library/Internet Plug-Ins/" + PLUGIN
    expected = {
        "/Applications": ("dir",),
        in_app: ("dir",),
        in_app + "/Contents": ("dir",),
        in_app + "/Contents/MacOS": ("dir",),
        in_app + "/Contents/MacOS/Demo Viewer": ("file", 0o755, viewer.encode()),
        in_app + "/Contents/MacOS/viewer": ("link", "Demo Viewer"),
        in_app + "/Contents/Info.plist": ("file", 0o644, info.encode()),
        in_app + "/Contents/Resources": ("dir",),
        welcome_path: ("file", 0o644, welcome),
        data_path: ("file", 0o644, data),
        in_app + "/Resources": ("dir",),
        in_app + "/Resources/Library": ("dir",),
        in_app + "/Resources/Library/Internet Plug-Ins": ("dir",),
        copied_plugin: ("dir",),
        copied_plugin + "/Contents": ("dir",),
        copied_plugin + "/Contents/Info.plist": ("file", 0o644, plugin_info.encode()),
        copied_plugin + "/Contents/MacOS": ("dir",),
        copied_plugin + "/Contents/MacOS/Demo": ("file", 0o755, plugin_code),
        "/Library": ("dir",),
        "/Library/Internet Plug-Ins": ("dir",),
        "/Library/Internet Plug-Ins/" + PLUGIN: ("link", root + copied_plugin),
    }

    # The user's world, inside the folder.
    home = os.path.join(folder, "home")
    os.makedirs(home)
    dump = os.path.join(folder, "widgets.txt")
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "TB_HTTP_CA_BUNDLE": tb_ca,
        "TB_HTTP_CONNECT_TO": "%s:443:%d,%s:443:%d" % (FILES_HOST, files_port, BUCKET_HOST, bucket_port),
        "TB_WUI_DUMP": dump,
    })
    for name in ("TB_PLATFORM", "TBProcessID", "TB_INSTALL_TEST_LAUNCHER"):
        env.pop(name, None)
    own_display = not os.environ.get("DISPLAY")
    if own_display:
        env["DISPLAY"] = start_xvfb(started)
        # Nobody would answer an alert on a private display: a failure comes back as a file.
        env["TBProcessID"] = "tb-demo-%d.xml" % os.getpid()
        say("no DISPLAY: Xvfb on " + env["DISPLAY"])
    display = env["DISPLAY"]

    log = open(os.path.join(folder, "installer.log"), "wb")
    say("running: " + program)
    process = started.add("installer", subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT,
                                                        cwd=home))

    def state():
        widgets = read_dump(dump)
        button, retry = widgets.get("Button"), widgets.get("Retry")
        if not button or not retry:
            return None
        if retry["visible"]:
            return "failed", widgets
        if button["text"] == texts.get("Close/Label") or button["text"] == texts.get("StartApp/Label"):
            return "complete", widgets
        return None

    if not wait_for(lambda: read_dump(dump), START_SECONDS, process):
        say("the window never showed")
        return finish(process, folder, root, expected, env, 1)
    outcome = wait_for(state, INSTALL_SECONDS, process)
    if subprocess.run([screenshot, TITLE, shot, "10"], env=env, stdout=subprocess.DEVNULL).returncode == 0:
        say("screenshot of the window: " + shot)
    else:
        say("no screenshot could be taken")
    if outcome is None:
        say("the installation did not end in time")
        return finish(process, folder, root, expected, env, 1)
    kind, widgets = outcome
    say("window: %s (%s)" % (kind, widgets["Label"]["text"] if "Label" in widgets else ""))
    if own_display:
        say("pressing %s" % widgets["Button"]["text"])
        click(display, widgets["Button"]["rect"])
    else:
        say("press %s in the window to end the installer" % widgets["Button"]["text"])
    return finish(process, folder, root, expected, env, 0 if kind == "complete" else 1,
                  wait_seconds=EXIT_SECONDS if own_display else None)


def finish(process, folder, root, expected, env, result, wait_seconds=EXIT_SECONDS):
    try:
        code = process.wait(timeout=wait_seconds)
        say("the installer ended with %d" % code)
        if code != 0:
            result = 1
    except subprocess.TimeoutExpired:
        say("the installer did not end")
        result = 1
    error_file = os.path.join("/tmp", env.get("TBProcessID", "")) if env.get("TBProcessID") else None
    if error_file and os.path.isfile(error_file):
        with open(error_file, encoding="utf-8", errors="replace") as f:
            say("its error records:\n" + f.read())
        os.unlink(error_file)
    say("installed tree below " + root + ":")
    for line in describe_tree(root):
        say("  " + line)
    got = tree_entries(root)
    if got == expected:
        say("the installed tree is the expected one")
    else:
        result = 1
        say("the installed tree is NOT the expected one:")
        for path in sorted(set(got) | set(expected)):
            if got.get(path) != expected.get(path):
                say("  %s: expected %s, found %s" % (path, short(expected.get(path)), short(got.get(path))))
    if result != 0:
        with open(os.path.join(folder, "installer.log"), encoding="utf-8", errors="replace") as f:
            say("installer output:\n" + f.read())
    return result


def short(entry):
    if entry is None:
        return "nothing"
    if entry[0] == "file":
        return "file %04o of %d bytes" % (entry[1], len(entry[2]))
    return " ".join(str(e) for e in entry)


if __name__ == "__main__":
    sys.exit(main())
