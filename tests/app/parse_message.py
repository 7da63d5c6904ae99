"""Reads a received message back for the tests: its headers, its MIME structure and each
part's type, file name and SHA-256, as JSON on standard output.

usage: parse_message.py FILE
"""

import email
import email.policy
import hashlib
import json
import sys


def main():
    with open(sys.argv[1], "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    parts = []
    for part in message.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        parts.append({
            "type": part.get_content_type(),
            "filename": part.get_filename() or "",
            "sha256": hashlib.sha256(payload).hexdigest(),
            "text": payload.decode("utf-8", "replace") if part.get_content_maintype() == "text" else "",
        })
    print(json.dumps({
        "type": message.get_content_type(),
        "subject": str(message.get("Subject", "")),
        "from": str(message.get("From", "")),
        "to": str(message.get("To", "")),
        "messageId": str(message.get("Message-ID", "")),
        "parts": parts,
    }))


if __name__ == "__main__":
    main()
