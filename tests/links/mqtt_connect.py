"""The CONNECT packet of a login (MQTT 3.1.1, user name and password,
clean session, keep-alive 60 s), shared by the test clients that log in
over plain sockets."""
import struct


def text(b):
    return struct.pack(">H", len(b)) + b


def connect_packet(client_id, user, password):
    """password: bytes, or a text sent as UTF-8."""
    if isinstance(password, str):
        password = password.encode()
    body = text(b"MQTT") + bytes([4, 0xC2]) + struct.pack(">H", 60)
    body += text(client_id.encode()) + text(user.encode()) + text(password)
    n, length = len(body), b""
    while True:
        digit, n = n % 128, n // 128
        length += bytes([digit | (128 if n else 0)])
        if not n:
            break
    return b"\x10" + length + body
