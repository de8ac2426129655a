#!/usr/bin/python3
"""A release feed offering 0.2.5 and an archive that never finishes, on 127.0.0.1.

slow-archive-server.py FOLDER
Prints its port on the first line. "/latest.json" is the feed; every other path is the
archive, sent 512 bytes a second without end. FOLDER/archive-requested appears once the
archive has been asked for.
"""
import os
import socket
import sys
import threading
import time

folder = sys.argv[1]
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
port = listener.getsockname()[1]
print(port, flush=True)
feed = ('{"version":"0.2.5","platforms":{"linux-x86_64":{"url":"http://127.0.0.1:%d/Orvane.app.tar.gz",'
        '"signature":"c2lnbmF0dXJl","size":1048576},"darwin-aarch64":{"url":"http://127.0.0.1:%d/Orvane.app.tar.gz",'
        '"signature":"c2lnbmF0dXJl","size":1048576}}}' % (port, port)).encode()


def answer(connection):
    with connection:
        request = b""
        while b"\r\n\r\n" not in request:
            piece = connection.recv(4096)
            if not piece:
                return
            request += piece
        path = request.split(b" ")[1]
        try:
            if path == b"/latest.json":
                connection.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: %d\r\n\r\n" % len(feed) + feed)
                return
            open(os.path.join(folder, "archive-requested"), "w").close()
            connection.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
            while True:
                connection.sendall(b"\0" * 512)
                time.sleep(1)
        except OSError:
            pass


while True:
    connection, _ = listener.accept()
    threading.Thread(target=answer, args=(connection,), daemon=True).start()
