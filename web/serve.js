// A static file server for the built explorer site, on the loopback interface only.
//
//   node web/serve.js [FOLDER] [PORT]
//
// serves FOLDER (by default build/web/explorer) on 127.0.0.1 at PORT (by default a free one)
// and prints the address. Also used by the browser tests, through serve().
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.json': 'application/json',
};

// Serves `folder` on 127.0.0.1; resolves to {server, url} once it listens.
function serve(folder, port = 0) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    if (name.endsWith('/')) {
      name += 'index.html';
    }
    const file = path.join(root, path.normalize(name));
    if (file !== root && !file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404, {'Content-Type': 'text/plain'}).end('not found\n');
        return;
      }
      response.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      response.end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      resolve({server, url: `http://127.0.0.1:${server.address().port}/`});
    });
  });
}

module.exports = {serve};

if (require.main === module) {
  const folder = process.argv[2] || path.join(__dirname, '..', 'build', 'web', 'explorer');
  if (!fs.existsSync(path.join(folder, 'index.html'))) {
    console.error(`serve.js: no explorer site in ${folder}; build it with ` +
                  '`cmake --workflow --preset web`');
    process.exit(1);
  }
  serve(folder, Number(process.argv[3] || 0)).then(({url}) => {
    console.log(`The explorer is at ${url}  (Ctrl-C stops the server)`);
  }, (error) => {
    console.error(`serve.js: ${error.message}`);
    process.exit(1);
  });
}
