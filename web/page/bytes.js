// The page's bytes in one array that grows, taken from its front: a paste or a burst of output
// of megabytes costs a byte each, not the tens of bytes of an array of numbers.
'use strict';

class Bytes {
  constructor() {
    this.bytes = new Uint8Array(256);
    this.start = 0;
    this.end = 0;
  }
  get length() {
    return this.end - this.start;
  }
  push(byte) {
    if (this.end === this.bytes.length) this.room(1);
    this.bytes[this.end++] = byte;
  }
  append(bytes) {
    if (this.end + bytes.length > this.bytes.length) this.room(bytes.length);
    this.bytes.set(bytes, this.end);
    this.end += bytes.length;
  }
  // The first byte, taken; -1 when there is none.
  take() {
    if (this.start === this.end) return -1;
    const b = this.bytes[this.start++];
    if (this.start === this.end) this.start = this.end = 0;
    return b;
  }
  // All the bytes, taken.
  takeAll() {
    const all = this.bytes.slice(this.start, this.end);
    this.start = this.end = 0;
    if (this.bytes.length > 1 << 20) this.bytes = new Uint8Array(256);
    return all;
  }
  view() {
    return this.bytes.subarray(this.start, this.end);
  }
  room(more) {
    const used = this.end - this.start;
    let bytes = this.bytes;
    if (used + more > bytes.length / 2) bytes = new Uint8Array(Math.max(2 * bytes.length, used + more));
    bytes.set(this.bytes.subarray(this.start, this.end));
    this.bytes = bytes;
    this.start = 0;
    this.end = used;
  }
}

// The bytes of a character in UTF-8, as the game reads it.
function utf8Length(code) {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}
