# An FTP server on loopback for the upload tests: one user with a password
# and a home directory. Prints its port, then serves until it is stopped.
# Usage: ftpserver.py USER PASSWORD HOME PERMISSIONS [OPTION ...]
#   --tls CERTFILE     offers TLS (AUTH TLS) with a certificate for 127.0.0.1
#                      made now and written to CERTFILE (with its key)
#   --cut-after BYTES  ends every upload's data connection after this many
#                      bytes, as a connection that breaks does
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

user, password, home, permissions = sys.argv[1:5]
options = sys.argv[5:]
tls_certificate = None
cut_after = None
while options:
    name, value = options[0], options[1]
    options = options[2:]
    if name == "--tls":
        tls_certificate = value
    elif name == "--cut-after":
        cut_after = int(value)
    else:
        sys.exit("unknown option " + name)


def write_certificate(path):
    from OpenSSL import crypto

    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.get_subject().CN = "127.0.0.1"
    cert.set_serial_number(1)
    cert.gmtime_adj_notBefore(-60)
    cert.gmtime_adj_notAfter(3600)
    cert.set_issuer(cert.get_subject())
    cert.set_pubkey(key)
    cert.add_extensions([
        crypto.X509Extension(b"subjectAltName", False, b"IP:127.0.0.1"),
        crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE"),
    ])
    cert.sign(key, "sha256")
    with open(path, "wb") as out:
        out.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
        out.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key))


class CuttingDTPHandler(DTPHandler):
    def handle_read(self):
        DTPHandler.handle_read(self)
        if self.receive and not self._closed and self.tot_bytes_received >= cut_after:
            self._resp = ("426 Connection closed; transfer aborted.", logging.info)
            self.close()

    handle_read_event = handle_read


authorizer = DummyAuthorizer()
authorizer.add_user(user, password, home, perm=permissions)
if tls_certificate:
    from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

    class EarlyHandshakeTLSDTPHandler(TLS_DTPHandler):
        # A client may secure the data connection before it sends the
        # transfer command (curl does); pyftpdlib would take that data
        # connection for one the client left and close it.
        def readable(self):
            if self._ssl_accepting or self._ssl_want_read:
                return True
            if not self.receive and not self._initialized:
                return False
            return TLS_DTPHandler.readable(self)

    write_certificate(tls_certificate)
    handler = TLS_FTPHandler
    handler.certfile = tls_certificate
    handler.dtp_handler = EarlyHandshakeTLSDTPHandler
else:
    handler = FTPHandler
handler.authorizer = authorizer
if cut_after is not None:
    handler.dtp_handler = CuttingDTPHandler
# A refused login is answered at once, not after the usual pause.
handler.auth_failed_timeout = 0.1
logging.basicConfig(stream=sys.stderr, level=logging.INFO)
server = FTPServer(("127.0.0.1", 0), handler)
sys.stdout.write("%d\n" % server.address[1])
sys.stdout.flush()
sys.stdout = open("/dev/null", "w")  # the test stops reading once it has the port
server.serve_forever()
