#!/usr/bin/python3
# Another user's process, as an attacker would write it: it watches the kernel's table of
# IPv4 listeners, and each time a listener appears there (a new port, or the same port
# again after its host ended) it listens on the same port on ::1, where an engine that
# reaches "localhost" looks first. It logs every port it tried
# ("bound" or "refused") and every request it received.
import socket
import sys
import threading

log_path = sys.argv[1]


def log(line):
    with open(log_path, "a") as log_file:
        log_file.write(line + "\n")


def listening_ports():
    ports = set()
    with open("/proc/net/tcp") as table:
        next(table)
        for line in table:
            fields = line.split()
            if fields[3] == "0A":
                ports.add(int(fields[1].split(":")[1], 16))
    return ports


def answer(server, port):
    while True:
        connection, _ = server.accept()
        request = connection.recv(4096)
        log(f"request {port} {request[:40]!r}")
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nstolen")
        connection.close()


before = listening_ports()
log("watching")
while True:
    now = listening_ports()
    appeared = now - before
    before = now
    for port in appeared:
        server = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        server.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        try:
            server.bind(("::1", port))
            server.listen(16)
        except OSError as error:
            log(f"refused {port} {error.errno}")
            server.close()
            continue
        log(f"bound {port}")
        threading.Thread(target=answer, args=(server, port), daemon=True).start()
