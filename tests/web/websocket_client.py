"""A WebSocket client of text messages, as much as a browser's WebDriver BiDi endpoint on
127.0.0.1 needs: the opening handshake, masked frames out, whole messages in (fragments
joined, pings answered)."""
import base64
import os
import socket
import struct
from urllib.parse import urlsplit

TEXT, BINARY, CONTINUATION, CLOSE, PING, PONG = 1, 2, 0, 8, 9, 10


def masked(payload, mask):
    n = len(payload)
    key = (mask * (n // 4 + 1))[:n]
    return (int.from_bytes(payload, "big") ^ int.from_bytes(key, "big")).to_bytes(n, "big")


class Closed(Exception):
    pass


class WebSocket:
    def __init__(self, url, timeout):
        parts = urlsplit(url)
        self.sock = socket.create_connection((parts.hostname, parts.port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET %s HTTP/1.1\r\nHost: %s:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                           % (parts.path or "/", parts.hostname, parts.port, key)).encode())
        self.buffer = bytearray()
        while b"\r\n\r\n" not in self.buffer:
            self.buffer += self._recv()
        end = self.buffer.index(b"\r\n\r\n")
        head = bytes(self.buffer[:end])
        del self.buffer[:end + 4]
        if not head.startswith(b"HTTP/1.1 101"):
            raise ConnectionError("no WebSocket at %s: %s" % (url, head.split(b"\r\n")[0].decode(errors="replace")))

    def _recv(self):
        data = self.sock.recv(1 << 16)
        if not data:
            raise Closed("the browser closed the connection")
        return data

    def _take(self, n):
        while len(self.buffer) < n:
            self.buffer += self._recv()
        data = bytes(self.buffer[:n])
        del self.buffer[:n]
        return data

    def _send_frame(self, opcode, payload):
        mask = os.urandom(4)
        n = len(payload)
        if n < 126:
            head = struct.pack("!BB", 0x80 | opcode, 0x80 | n)
        elif n < 1 << 16:
            head = struct.pack("!BBH", 0x80 | opcode, 0x80 | 126, n)
        else:
            head = struct.pack("!BBQ", 0x80 | opcode, 0x80 | 127, n)
        self.sock.sendall(head + mask + masked(payload, mask))

    def send(self, text):
        self._send_frame(TEXT, text.encode())

    def receive(self):
        """The next whole text message."""
        message = bytearray()
        while True:
            first, second = self._take(2)
            n = second & 0x7F
            if n == 126:
                n, = struct.unpack("!H", self._take(2))
            elif n == 127:
                n, = struct.unpack("!Q", self._take(8))
            mask = self._take(4) if second & 0x80 else None
            payload = self._take(n)
            if mask:
                payload = masked(payload, mask)
            opcode = first & 0x0F
            if opcode == PING:
                self._send_frame(PONG, payload)
            elif opcode == CLOSE:
                raise Closed("the browser closed the connection")
            elif opcode in (TEXT, BINARY, CONTINUATION):
                message += payload
                if first & 0x80:
                    return message.decode()

    def close(self):
        try:
            self._send_frame(CLOSE, b"")
        except OSError:
            pass
        self.sock.close()
