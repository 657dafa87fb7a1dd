"""Stands between the uploader and the store: checks signatures, counts requests, and misbehaves."""

import http.client
import ssl
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from typing import NamedTuple
from urllib.parse import parse_qs, unquote, urlsplit

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

from sim.rig import store as s3

PORT = 9443


class Request(NamedTuple):
    file: str
    step: object  # "put", "create", "complete" or a part's number
    size: int


def expected_signature(method, target, headers):
    signed = {name: headers[name] for name in ("host", "x-amz-content-sha256", "x-amz-date")}
    request = AWSRequest(method, f"https://{headers['host']}{target}", signed)
    request.context["timestamp"] = headers["x-amz-date"]
    signer = S3SigV4Auth(Credentials(s3.ACCESS_KEY, s3.SECRET_KEY), "s3", "us-east-1")
    text = signer.string_to_sign(request, signer.canonical_request(request))
    return signer.signature(text, request)


class Proxy:
    """`interfere(request)` may block, and may return "cut" or an answer of its own."""

    def __init__(self):
        self.requests = []
        self.interfere = lambda request: None
        proxy = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_PUT(self):
                proxy._serve(self)

            do_POST = do_PUT

        server = ThreadingHTTPServer(("", PORT), Handler)
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(s3.CERTIFICATE, s3.PRIVATE_KEY)
        server.socket = tls.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()

    def _serve(self, handler):
        body = handler.rfile.read(int(handler.headers["content-length"]))
        url = urlsplit(handler.path)
        query = parse_qs(url.query, keep_blank_values=True)
        if handler.command == "POST":
            step = "create" if "uploads" in query else "complete"
        else:
            step = int(query["partNumber"][0]) if query else "put"
        request = Request(unquote(url.path).split("/", 2)[2], step, len(body))
        self.requests.append(request)

        signature = expected_signature(handler.command, handler.path, handler.headers)
        if handler.headers["authorization"].endswith("Signature=" + signature):
            answer = self.interfere(request) or self._forward(handler, body)
        else:
            answer = 403, {}, b"<Error><Code>SignatureDoesNotMatch</Code></Error>"
        if answer == "cut":
            handler.close_connection = True
            return
        status, headers, text = answer
        handler.send_response(status)
        for name, value in {**headers, "Content-Length": len(text)}.items():
            handler.send_header(name, value)
        handler.end_headers()
        handler.wfile.write(text)

    @staticmethod
    def _forward(handler, body):
        store = http.client.HTTPSConnection(s3.HOST, context=ssl._create_unverified_context())
        store.request(handler.command, handler.path, body, {"host": handler.headers["host"]})
        answer = store.getresponse()
        etag = {"ETag": answer.headers["etag"]} if answer.headers["etag"] else {}
        return answer.status, etag, answer.read()
