#!/usr/bin/env python3
"""Tries a VNC server's door: vnc-auth.py PORT [PASSWORD]

Without a password: passes when the server offers no way in without one (no
security type "None") and turns away a client that answers its challenge
wrongly. With one: passes when that password opens the desktop (the server
sends its first frame-buffer facts). Prints what it found; exit status 0 or 1.
VNC's DES step is done by openssl, which keeps DES in its legacy provider.
"""
import socket
import struct
import subprocess
import sys

NONE, VNC_AUTH = 1, 2


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError("the server closed the connection")
        data += chunk
    return data


def vnc_response(password, challenge):
    # The key is the password's first 8 bytes, NUL-padded, each byte's bits
    # in reverse order: VNC's own twist on DES.
    key = password.encode()[:8].ljust(8, b"\0")
    key = bytes(int(f"{b:08b}"[::-1], 2) for b in key)
    return subprocess.run(
        ["openssl", "enc", "-des-ecb", "-nopad", "-K", key.hex(),
         "-provider", "legacy", "-provider", "default"],
        input=challenge, capture_output=True, check=True).stdout


def attempt(port, password):
    """The security types offered and, answering with password, whether the
    server let the client in."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as sock:
        version = recv_exact(sock, 12)
        if not version.startswith(b"RFB 003."):
            raise ValueError(f"not a VNC server: {version!r}")
        sock.sendall(b"RFB 003.008\n")
        count = recv_exact(sock, 1)[0]
        if count == 0:
            raise ValueError("the server refuses every client")
        types = list(recv_exact(sock, count))
        if VNC_AUTH not in types:
            return types, False
        sock.sendall(bytes([VNC_AUTH]))
        challenge = recv_exact(sock, 16)
        sock.sendall(vnc_response(password, challenge))
        if struct.unpack(">I", recv_exact(sock, 4))[0] != 0:
            return types, False
        sock.sendall(b"\1")  # ClientInit: shared
        width, height = struct.unpack(">HH", recv_exact(sock, 4))
        return types, width > 0 and height > 0


def main():
    port = int(sys.argv[1])
    if len(sys.argv) > 2:
        _, admitted = attempt(port, sys.argv[2])
        print("the password opens the desktop" if admitted else "the password is refused")
        return 0 if admitted else 1
    types, admitted = attempt(port, "not-it")
    if NONE in types:
        print(f"the server lets clients in without a password (types {types})")
        return 1
    if admitted:
        print("a wrong password opens the desktop")
        return 1
    print(f"no way in without the password (types {types})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
