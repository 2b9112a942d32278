"""A loopback HTTP server whose every GET answers with a chunked body that
never ends, written as fast as the connection takes it: 'x' without end,
(argument "gzip") the same gzip-compressed, about a thousandth of it on the
wire, or (argument "empty") gzip members without content, one after the
other, that never expand. Prints its port, then serves until it is ended.

    python3 bench/lib/endless_archive_server.py plain|gzip|empty
"""
import socket
import sys
import threading
import zlib

BLOCK = b"x" * (1 << 20)


def chunk(data):
    return b"%x\r\n%s\r\n" % (len(data), data)


def empty_member():
    stream = zlib.compressobj(9, zlib.DEFLATED, 31)
    return stream.compress(b"") + stream.flush()


def flood(connection, kind):
    try:
        connection.recv(65536)
        head = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/gzip\r\n"
        if kind != "plain":
            head += b"Content-Encoding: gzip\r\n"
        connection.sendall(head + b"\r\n")
        if kind == "plain":
            while True:
                connection.sendall(chunk(BLOCK))
        if kind == "empty":
            members = chunk(empty_member() * (len(BLOCK) // len(empty_member())))
            while True:
                connection.sendall(members)
        stream = zlib.compressobj(9, zlib.DEFLATED, 31)
        connection.sendall(chunk(stream.compress(BLOCK) + stream.flush(zlib.Z_SYNC_FLUSH)))
        # Once the window holds only 'x', every further megabyte compresses
        # to the same bytes: they are sent again and again.
        steady = chunk((stream.compress(BLOCK) + stream.flush(zlib.Z_SYNC_FLUSH)) * 64)
        while True:
            connection.sendall(steady)
    except OSError:
        pass
    finally:
        connection.close()


def main():
    kind = sys.argv[1] if sys.argv[1:] in (["gzip"], ["empty"]) else "plain"
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=flood, args=(connection, kind), daemon=True).start()


if __name__ == "__main__":
    main()
