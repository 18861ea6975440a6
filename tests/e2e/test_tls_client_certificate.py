"""A mail server that asks for a client certificate it does not need still gets a TLS
connection, and one that insists on a certificate gets none and refuses the handshake.

Windows' SChannel stops the handshake at such a request (SEC_I_INCOMPLETE_CREDENTIALS) and the
program answers it without a certificate; wine's SChannel answers the request itself, so
under wine these tests hold the outcome, and the decision is tested natively (test_tls_policy).
"""

import ssl
import unittest

import tls_support
from test_tls import HOST, TlsTestCase


class ClientCertificateRequestTest(TlsTestCase):
    def echo_server(self, verify_mode: ssl.VerifyMode) -> tls_support.EchoServer:
        server = tls_support.EchoServer(self.pki.good)
        self.addCleanup(server.stop)
        # Asks every client for a certificate from the test authority; set before any
        # client connects.
        server.context.load_verify_locations(self.pki.ca.cert)
        server.context.verify_mode = verify_mode
        return server

    def test_an_optional_certificate_request_is_answered_without_one(self):
        server = self.echo_server(ssl.CERT_OPTIONAL)
        code, output = self.run_probe("tls", HOST, str(server.port), "20000")
        self.assertEqual((code, output), (0, "OK"), server.outcomes)
        self.assertEqual(server.outcomes, ["ok"])

    def test_a_server_that_requires_a_certificate_gets_none(self):
        server = self.echo_server(ssl.CERT_REQUIRED)
        code, output = self.run_probe("tls", HOST, str(server.port), "10")
        self.assertEqual(code, 1, output)
        self.assertTrue(output.startswith("ERROR: "), output)
        self.assertNotEqual(server.outcomes[:1], ["ok"])


if __name__ == "__main__":
    unittest.main()
