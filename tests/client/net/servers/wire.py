"""The game protocol's framing for the test servers: VarInts, frames with and without compression,
and the AES/CFB-8 stream. Every test server and every corpus writer frames through this module."""

import zlib

try:
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms
    try:  # newer releases keep CFB-8 among the old modes
        from cryptography.hazmat.decrepit.ciphers.modes import CFB8
    except ImportError:
        from cryptography.hazmat.primitives.ciphers.modes import CFB8
except ImportError:  # the servers that never encrypt still run
    Cipher = None

MAX_FRAME = 16777216


def _groups(value):
    """An unsigned value in 7-bit groups, lowest first."""
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def varint(value):
    """The VarInt of a 32-bit value (negative ones as their unsigned form, five bytes)."""
    return _groups(value & 0xFFFFFFFF)


def varlong(value):
    return _groups(value & 0xFFFFFFFFFFFFFFFF)


def read_varint(data, pos):
    """(value as signed 32-bit, next position); at most five bytes, stopping at the end."""
    value = 0
    for i in range(5):
        if pos >= len(data):
            break
        b = data[pos]
        pos += 1
        value |= (b & 0x7F) << (7 * i)
        if not b & 0x80:
            break
    value &= 0xFFFFFFFF
    if value >= 0x80000000:
        value -= 1 << 32
    return value, pos


def string(text):
    raw = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    return varint(len(raw)) + raw


def packet_body(packet_id, payload):
    return varint(packet_id) + bytes(payload)


def frame(packet_id, payload, threshold=-1, level=4):
    """One frame as the client builds it: the length, the data length while compression is on,
    and the packet (zlib-packed from the threshold on)."""
    body = packet_body(packet_id, payload)
    if threshold < 0:
        data = body
    elif len(body) < threshold:
        data = varint(0) + body
    else:
        data = varint(len(body)) + zlib.compress(body, level)
    return varint(len(data)) + data


def compressed_frame(packet_id, payload, declared=None):
    """A compressed frame whatever its size, with a data length of the caller's choosing."""
    body = packet_body(packet_id, payload)
    data = varint(len(body) if declared is None else declared) + zlib.compress(body)
    return varint(len(data)) + data


def decode_frame_data(data, threshold):
    """(packet id, payload, data length or None) of a frame's bytes after its length."""
    data_length = None
    if threshold >= 0:
        data_length, pos = read_varint(data, 0)
        data = data[pos:]
        if data_length > 0:
            data = zlib.decompress(data)
    packet_id, pos = read_varint(data, 0)
    return packet_id, data[pos:], data_length


class Cfb8:
    """AES-128/CFB-8 with key and IV both the secret; the state runs on across calls."""

    def __init__(self, secret, encrypt):
        if Cipher is None:
            raise RuntimeError("python3-cryptography is missing")
        cipher = Cipher(algorithms.AES(bytes(secret)), CFB8(bytes(secret)))
        self._ctx = cipher.encryptor() if encrypt else cipher.decryptor()

    def process(self, data):
        return self._ctx.update(bytes(data))


class Stream:
    """One side of a connection: reads exact frames (never more than a frame), writes frames,
    with the threshold and the ciphers in force."""

    def __init__(self, sock):
        self.sock = sock
        self.threshold = -1
        self.encrypt = None
        self.decrypt = None

    def start_encryption(self, secret):
        self.encrypt = Cfb8(secret, True)
        self.decrypt = Cfb8(secret, False)

    def _recv_exact(self, n):
        """(wire bytes, clear bytes) or None at the end of the stream."""
        chunks = []
        left = n
        while left > 0:
            piece = self.sock.recv(min(left, 1 << 20))
            if not piece:
                return None
            chunks.append(piece)
            left -= len(piece)
        wire = b"".join(chunks)
        clear = self.decrypt.process(wire) if self.decrypt else wire
        return wire, clear

    def read_frame(self):
        """A dict of the frame, or None when the stream ended."""
        wire = bytearray()
        length = 0
        for i in range(5):
            got = self._recv_exact(1)
            if got is None:
                return None
            wire += got[0]
            b = got[1][0]
            length |= (b & 0x7F) << (7 * i)
            if not b & 0x80:
                break
        got = self._recv_exact(length)
        if got is None:
            return None
        wire += got[0]
        packet_id, payload, data_length = decode_frame_data(got[1], self.threshold)
        return {
            "id": packet_id,
            "payload": payload.hex(),
            "length": length,
            "data_length": data_length,
            "wire": bytes(wire).hex(),
        }

    def send_raw(self, data):
        data = bytes(data)
        if self.encrypt:
            data = self.encrypt.process(data)
        self.sock.sendall(data)

    def send_packet(self, packet_id, payload):
        self.send_raw(frame(packet_id, payload, self.threshold))
