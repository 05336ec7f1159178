# An FTP server on loopback for the upload tests: one user with a password
# and a home directory. Prints its port, then serves until it is stopped.
# Usage: ftpserver.py USER PASSWORD HOME PERMISSIONS
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

user, password, home, permissions = sys.argv[1:5]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, home, perm=permissions)
handler = FTPHandler
handler.authorizer = authorizer
# A refused login is answered at once, not after the usual pause.
handler.auth_failed_timeout = 0.1
logging.basicConfig(stream=sys.stderr, level=logging.INFO)
server = FTPServer(("127.0.0.1", 0), handler)
sys.stdout.write("%d\n" % server.address[1])
sys.stdout.flush()
sys.stdout = open("/dev/null", "w")  # the test stops reading once it has the port
server.serve_forever()
