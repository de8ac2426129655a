#!/usr/bin/python3
"""A release feed that is far too large, served on 127.0.0.1 for the memory benchmark.

hostile-feed-server.py MODE FOLDER
  MODE: endless (a body without end), drip (without end, 512 bytes at a time at 256 KiB/s)
        or huge (a declared 2 GB body).
Prints its port on the first line. For each request it writes FOLDER/requested, waits until
FOLDER/go appears, removes both and answers, until the client leaves.
"""
import os
import socket
import sys
import time

mode, folder = sys.argv[1], sys.argv[2]
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(4)
print(listener.getsockname()[1], flush=True)
requested, go = os.path.join(folder, "requested"), os.path.join(folder, "go")

while True:
    connection, _ = listener.accept()
    with connection:
        request = b""
        while b"\r\n\r\n" not in request:
            piece = connection.recv(4096)
            if not piece:
                break
            request += piece
        open(requested, "w").close()
        while not os.path.exists(go):
            time.sleep(0.005)
        os.remove(go)
        os.remove(requested)
        head = "HTTP/1.1 200 OK\r\nConnection: close\r\n"
        if mode == "huge":
            head += "Content-Length: 2000000000\r\n"
        piece = b"[" * (512 if mode == "drip" else 65536)
        try:
            connection.sendall((head + "\r\n").encode())
            sent = 0
            while mode != "huge" or sent < 2_000_000_000:
                connection.sendall(piece)
                sent += len(piece)
                if mode == "drip":
                    time.sleep(len(piece) / (256 * 1024))
        except OSError:
            pass
