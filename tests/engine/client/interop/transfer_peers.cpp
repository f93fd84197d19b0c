/*
 * Puts together the local FTP and HTTP servers that transfer tests talk to, and the data they
 * move. The servers with special behaviour are Python programs held here as text. Each starter
 * joins the pieces with its options, then either hands the text to start_pyftpdlib or writes it as
 * a script and launches it through a ServerProcess. The pieces share one Python namespace, so
 * their order counts: settings come before the classes that read them, and the serving loop comes
 * last. Test content comes from one fixed generator, so a transferred file can be compared byte
 * for byte.
 */
#include "engine/client/interop/transfer_peers.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace fwengine_peers {

namespace {

// Interpreter for the two HTTP servers, given as an absolute path so that PATH has no say in which
// Python runs. The FTP starters do not use it; they leave the launch to start_pyftpdlib.
constexpr const char *kSystemPython = "/usr/bin/python3";

// Both fakes answer a digest request from `range_digest`: the digest of a
// byte range of a file, read in large blocks, computed once and kept while
// the file's size and modification time stay the same, so that a benchmark
// of verified downloads measures the client rather than the fake.
const char *const kRangeDigestPython = R"PY(
import hashlib as _hashlib
import os as _os

_digests = {}


def range_digest(path, algorithm, offset, length):
    state = _os.stat(path)
    key = (path, algorithm.lower(), offset, length, state.st_size, state.st_mtime_ns)
    found = _digests.get(key)
    if found is None:
        found = _hashlib.new(algorithm.lower())
        with open(path, 'rb') as f:
            f.seek(offset)
            left = length
            while left > 0:
                block = f.read(min(8 << 20, left))
                if not block:
                    break
                found.update(block)
                left -= len(block)
        _digests[key] = found
    return found
)PY";

// The maker's SITE extensions; `_settings` is defined before this text.
const char *const kMakerFtpPython = R"PY(
import os

_folder = os.path.dirname(os.path.abspath(sys.argv[0]))


def _log_site(line):
    with open(os.path.join(_folder, 'site.log'), 'a') as log:
        log.write(line + '\n')


class MakerDTP(ThrottledDTPHandler):
    read_limit = int(_settings.get('receive_limit', '0'))
    write_limit = int(_settings.get('send_limit', '0'))


class Handler(FTPHandler):
    banner = 'Ferrowyn Transfer Server (version %s) ready.' % _settings['version']
    proto_cmds = dict(FTPHandler.proto_cmds)
    for _name, _arg in (('SITE FEAT', False), ('SITE VERS', False), ('SITE MIRR', None),
                        ('SITE RTCK', True), ('SITE STCK', True)):
        proto_cmds[_name] = dict(perm=None, auth=True, arg=_arg, help='Syntax: ' + _name)
    if MakerDTP.read_limit or MakerDTP.write_limit:
        dtp_handler = MakerDTP

    def ftp_SITE_FEAT(self, line):
        _log_site('FEAT')
        self.respond('200 CHMOD IDLE UMASK HELP MIRR RTCK STCK VERS')

    def ftp_SITE_VERS(self, line):
        _log_site('VERS')
        self.respond('200 ' + _settings['version'])

    def ftp_SITE_MIRR(self, line):
        _log_site('MIRR ' + (line or ''))
        if _settings.get('mirrors'):
            self.respond('200 ' + _settings['mirrors'])
        else:
            self.respond('502 No mirrors.')

    def ftp_SITE_RTCK(self, line):
        _log_site('RTCK ' + line)
        algorithm, offset, length, path = line.split(' ', 3)
        try:
            found = range_digest(self.fs.ftp2fs(self.fs.ftpnorm(path)), algorithm, int(offset),
                                 int(length))
        except (OSError, ValueError):
            self.respond('550 No such file.')
            return
        self.respond('200 ' + found.hexdigest())

    def ftp_SITE_STCK(self, line):
        _log_site('STCK ' + line)
        self.respond('200 Noted.')
)PY";

// The maker's HTTP server. Arguments: port, root folder, send limit (bytes
// per second, 0 none), digest flag (1 answers Content-MD5). The range
// digest and the serving loop (kMakerHttpServe) follow it.
const char *const kMakerHttpScript = R"PY(import base64
import os
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

port, root, send_limit, with_digest = sys.argv[1:5]
send_limit = int(send_limit)
folder = os.path.dirname(os.path.abspath(sys.argv[0]))
FEATURES = 'MIRR RTCK STCK VERS'


def log(line):
    with open(os.path.join(folder, 'requests.log'), 'a') as out:
        out.write(line + '\n')


def parse_range(text, size):
    # "bytes=A-B" or "bytes=A-"; B inclusive.
    if not text or not text.startswith('bytes='):
        return None
    first, _, last = text[6:].partition('-')
    start = int(first)
    end = int(last) if last else size - 1
    return start, end


class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    server_version = 'Ferrowyn-QRT/5.2.1'
    sys_version = ''

    def log_message(self, *args):
        pass

    def local_path(self):
        path = self.path.split('?', 1)[0]
        if path.startswith('http://'):
            path = '/' + path.split('/', 3)[3]
        from urllib.parse import unquote
        return os.path.join(root, unquote(path).lstrip('/'))

    def note(self):
        log('%s %s range=%s content-range=%s' % (self.command, self.path,
                                                 self.headers.get('Range', '-'),
                                                 self.headers.get('Content-Range', '-')))

    def head_only(self, code, headers):
        self.send_response(code)
        self.send_header('Features', FEATURES)
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()

    def do_HEAD(self):
        self.note()
        if self.path.startswith('/~/') or self.path.startswith('/?'):
            self.head_only(200, [])
            return
        path = self.local_path()
        if os.path.isdir(path):
            self.head_only(200, [])
            return
        if not os.path.isfile(path):
            self.head_only(404, [('Content-Length', '0')])
            return
        size = os.path.getsize(path)
        headers = [('Content-Length', str(size))]
        wanted = parse_range(self.headers.get('Range'), size)
        if wanted is not None and with_digest == '1':
            start, end = wanted
            found = range_digest(path, 'md5', start, max(0, end - start + 1))
            headers.append(('Content-MD5', base64.b64encode(found.digest()).decode()))
        self.head_only(200, headers)

    def do_GET(self):
        self.note()
        path = self.local_path()
        if not os.path.isfile(path):
            body = b'not found\n'
            self.head_only(404, [('Content-Length', str(len(body)))])
            self.wfile.write(body)
            return
        size = os.path.getsize(path)
        wanted = parse_range(self.headers.get('Range'), size)
        start, end = 0, size - 1
        if wanted is not None:
            start, end = wanted[0], min(wanted[1], size - 1)
            self.head_only(206, [('Content-Length', str(max(0, end - start + 1))),
                                 ('Content-Range', 'bytes %d-%d/%d' % (start, end, size))])
        else:
            self.head_only(200, [('Content-Length', str(size))])
        with open(path, 'rb') as f:
            f.seek(start)
            left = end - start + 1
            block = 65536
            while left > 0:
                data = f.read(min(block, left))
                if not data:
                    break
                try:
                    self.wfile.write(data)
                except OSError:
                    return
                left -= len(data)
                if send_limit:
                    time.sleep(len(data) / send_limit)

    def copy_body(self, length, out):
        # The request body into out; the bytes that never came.
        left = length
        while left > 0:
            data = self.rfile.read(min(65536, left))
            if not data:
                break
            out.write(data)
            left -= len(data)
        return left

    def do_PUT(self):
        self.note()
        path = self.local_path()
        length = int(self.headers.get('Content-Length', '0'))
        start = 0
        content_range = self.headers.get('Content-Range')
        if content_range:
            text = content_range.split(' ')[-1]
            start = int(text.split('-')[0].replace('bytes=', ''))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        mode = 'r+b' if os.path.exists(path) else 'wb'
        with open(path, mode) as f:
            f.seek(start)
            f.truncate()
            left = self.copy_body(length, f)
        body = b'stored\n'
        self.head_only(200 if left == 0 else 400, [('Content-Length', str(len(body)))])
        self.wfile.write(body)

    def do_POST(self):
        self.note()
        length = int(self.headers.get('Content-Length', '0'))
        with open(os.path.join(folder, 'post.body'), 'wb') as out:
            self.copy_body(length, out)
        body = b'posted\n'
        self.head_only(200, [('Content-Length', str(len(body)))])
        self.wfile.write(body)

    def do_DELETE(self):
        self.note()
        path = self.local_path()
        code = 404
        if os.path.isfile(path):
            os.unlink(path)
            code = 200
        self.head_only(code, [('Content-Length', '0')])

)PY";

// serve_forever does not return, so this has to be the last piece of the script: a definition
// placed after it would never run. The address reuse flag is set on the class first because the
// constructor already binds the port. `port` is still the text from the command line, hence the
// int().
const char *const kMakerHttpServe = R"PY(
ThreadingHTTPServer.allow_reuse_address = True
ThreadingHTTPServer(('127.0.0.1', int(port)), Handler).serve_forever()
)PY";

}  // namespace

// The same 16 MiB in every call and every run, built on the first call and kept until the program
// ends, so callers may hold the reference or cut pieces out of it. Because the bytes follow from a
// fixed seed, the expected content can be had again at any time without keeping a copy.
const std::string &random_content() {
  static const std::string content = [] {
    std::string bytes(16 * kMiB, '\0');
    // The seed must not be zero: shifts and exclusive-ors of zero give zero again, and the whole
    // content would be zero bytes.
    uint64_t state = 0x2545F4914F6CDD1Dull;
    // Each round writes 8 bytes, so the size has to be a multiple of 8. 16 MiB is 16777216 bytes
    // or 2097152 rounds, and the last one starts at 16777208 and ends exactly at the end; another
    // size would let the last copy run past the string.
    for (size_t i = 0; i < bytes.size(); i += 8) {
      // The shifts 13, 7 and 17 give a xorshift generator that goes through all nonzero 64-bit
      // values before it repeats. No aligned 8-byte word occurs twice in the content, so a block
      // stored at the wrong offset shows up in a comparison.
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      std::memcpy(&bytes[i], &state, 8);
    }
    return bytes;
  }();
  return content;
}

// Returns the bytes unchanged, line ends included. A file that cannot be opened gives an empty
// string, just as an empty file does, so a caller that must tell the two apart has to check for
// existence itself.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A Python expression for a text, written in hexadecimal so that no byte of
// it can end the literal.
std::string python_text(const std::string &text) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  // The bytes are taken as unsigned because plain char may be signed, and a byte from 0x80 up
  // would then give a negative index into the digits. For 0xC3, the upper half 12 gives 'c' and
  // the lower half 3 gives '3'. The text "5.2" becomes 352e32.
  for (unsigned char c : text) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  // decode() reads the bytes as UTF-8, so the text must be valid UTF-8 or the Python program fails
  // when it evaluates the expression. An empty text gives an empty Python string.
  return "bytes.fromhex('" + hex + "').decode()";
}

// The options travel as a Python dictionary at the head of the text, since the class bodies read
// `_settings` while they are being defined. The handler text uses sys, FTPHandler and
// ThrottledDTPHandler without importing them, so it relies on the script that start_pyftpdlib
// places it in.
std::unique_ptr<fwpeers::ServerProcess> start_maker_ftp(const MakerFtpOptions &options) {
  fwpeers::PyFtpdOptions ftp;
  ftp.anonymous = options.anonymous;
  // The limits are written as quoted decimals because the handler text passes them through int().
  // With both at 0 the throttled data handler is not installed at all; if either is set it is used
  // for both directions, and the one left at 0 stays unlimited. Empty mirrors make SITE MIRR
  // answer 502.
  ftp.python = "_settings = {'version': " + python_text(options.version) +
               ", 'mirrors': " + python_text(options.mirrors) + ", 'send_limit': '" +
               std::to_string(options.send_limit) + "', 'receive_limit': '" +
               std::to_string(options.receive_limit) + "'}\n" + kRangeDigestPython +
               kMakerFtpPython;
  return fwpeers::start_pyftpdlib(ftp);
}

// One limit for both directions: read_limit slows what the server receives, write_limit what it
// sends. The handler is otherwise the plain FTPHandler, without the SITE extensions of
// start_maker_ftp.
std::unique_ptr<fwpeers::ServerProcess> start_throttled_ftp(uint64_t bytes_per_second) {
  fwpeers::PyFtpdOptions ftp;
  // Here the number goes in as a bare Python integer, as the class takes it directly without an
  // int() call. The indentation inside the literals is Python syntax and must stay as it is.
  ftp.python =
      "\n\nclass LimitedDTP(ThrottledDTPHandler):\n"
      "    read_limit = " +
      std::to_string(bytes_per_second) +
      "\n"
      "    write_limit = " +
      std::to_string(bytes_per_second) +
      "\n\n\n"
      "class Handler(FTPHandler):\n"
      "    dtp_handler = LimitedDTP\n";
  return fwpeers::start_pyftpdlib(ftp);
}

// Passing the port and root of an earlier server brings up a new one in its place, serving the
// same files. The script still lies in the new process's own folder, and requests.log is written
// beside the script, so that log holds just the new server's requests.
std::unique_ptr<fwpeers::ServerProcess> start_maker_http(const MakerHttpOptions &options) {
  auto server = std::make_unique<fwpeers::ServerProcess>("maker-http");
  server->make_folder("root");
  // range_digest is defined after the Handler that calls it, which works because Python looks the
  // name up when a request arrives, not when the class is defined.
  std::string script = server->write_file(
      "maker_http.py", std::string(kMakerHttpScript) + "\n" + kRangeDigestPython + kMakerHttpServe);
  uint16_t port = options.port != 0 ? options.port : fwpeers::free_port();
  // The script unpacks exactly four arguments by position: port, root, send limit, digest flag.
  // The flag is the reverse of no_digest. With a send limit of 4194304, the script sleeps 65536 /
  // 4194304 = 0.0156 seconds after each full block, so 16 MiB in 256 blocks takes about 4 seconds.
  server->start({kSystemPython, script, std::to_string(port),
                 options.root.empty() ? server->root() : options.root,
                 std::to_string(options.send_limit), options.no_digest ? "0" : "1"},
                port);
  return server;
}

// Python's stock file server, as a peer with neither the Features header nor the digests of
// start_maker_http. It needs no script on disk, since the module is run by name.
std::unique_ptr<fwpeers::ServerProcess> start_python_http() {
  auto server = std::make_unique<fwpeers::ServerProcess>("http.server");
  server->make_folder("root");
  uint16_t port = fwpeers::free_port();
  server->answer_before_use(fwpeers::kHttpAnswer);
  // Without --bind the module would listen on all interfaces. --directory sets the served folder
  // whatever the working directory is. The port given to Python and the one given to start must be
  // the same.
  server->start({kSystemPython, "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                 server->root(), std::to_string(port)},
                port);
  return server;
}

}  // namespace fwengine_peers
