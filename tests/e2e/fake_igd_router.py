#!/usr/bin/env python3
"""A router for the end-to-end tests: an HTTP server on 127.0.0.1 only that serves an
Internet Gateway Device description and answers its port-mapping calls.

Usage: fake_igd_router.py PORT_FILE CALLS_FILE
Writes the port it listens on to PORT_FILE, then one line per request to CALLS_FILE:
"GET PATH", or a SOAP call's action and arguments ("AddPortMapping NewExternalPort=27960 ...").
"""
import http.server
import os
import re
import sys

SERVICE = "urn:schemas-upnp-org:service:WANIPConnection:1"
EXTERNAL_ADDRESS = "203.0.113.5"

DESCRIPTION = f"""<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion>
<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>
<friendlyName>Fake router</friendlyName>
<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>
<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>
<serviceList><service><serviceType>{SERVICE}</serviceType>
<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>
<controlURL>/ctl/IPConn</controlURL><eventSubURL>/evt/IPConn</eventSubURL>
<SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList>
</device></deviceList></device></deviceList></device></root>
"""


class Router(http.server.BaseHTTPRequestHandler):
    def answer(self, body, status=200):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", 'text/xml; charset="utf-8"')
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def record(self, line):
        with open(CALLS_FILE, "a", encoding="utf-8") as calls:
            calls.write(line + "\n")

    def do_GET(self):
        self.record(f"GET {self.path}")
        self.answer(DESCRIPTION)

    def do_POST(self):
        length = min(int(self.headers.get("Content-Length", "0") or 0), 65536)
        body = self.rfile.read(length).decode(errors="replace")
        action = self.headers.get("SOAPAction", "").strip('"').split("#")[-1]
        arguments = re.findall(r"<(New\w+)>([^<]*)</\1>", body)
        self.record(" ".join([action] + [f"{k}={v}" for k, v in arguments]))
        inner = ""
        if action == "GetExternalIPAddress":
            inner = f"<NewExternalIPAddress>{EXTERNAL_ADDRESS}</NewExternalIPAddress>"
        self.answer(
            '<?xml version="1.0"?><s:Envelope '
            'xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
            f'<u:{action}Response xmlns:u="{SERVICE}">{inner}</u:{action}Response>'
            "</s:Body></s:Envelope>"
        )

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    PORT_FILE, CALLS_FILE = sys.argv[1], sys.argv[2]
    server = http.server.HTTPServer(("127.0.0.1", 0), Router)
    with open(PORT_FILE + ".new", "w", encoding="utf-8") as f:
        f.write(f"{server.server_address[1]}\n")
    os.rename(PORT_FILE + ".new", PORT_FILE)
    server.serve_forever()
