// Side by side: a second set of settings, B, next to the page's own, A. B's picture is shaded
// by workers of its own, over the right half of A's (split) or beside it (side), and the
// address carries B's settings after A's, each name prefixed with "b.".
'use strict';

const ExplorerCompare = (() => {

  const MODES = ['off', 'split', 'side'];
  const PREFIX = 'b.';

  // The address of A's settings `a` (an address's text) with B's `b` and the mode.
  function encodeCompare(a, b, mode) {
    if (mode === 'off') {
      return a;
    }
    const p = new URLSearchParams(a);
    p.set('compare', mode);
    for (const [name, value] of new URLSearchParams(b)) {
      p.set(PREFIX + name, value);
    }
    return p.toString();
  }

  // The mode and the texts of A's and B's settings in the address `query`; B's is null when
  // the address compares nothing.
  function decodeCompare(query) {
    const p = new URLSearchParams(query);
    const a = new URLSearchParams();
    const b = new URLSearchParams();
    for (const [name, value] of p) {
      if (name.startsWith(PREFIX)) {
        b.set(name.slice(PREFIX.length), value);
      } else if (name !== 'compare') {
        a.set(name, value);
      }
    }
    const mode = MODES.includes(p.get('compare')) ? p.get('compare') : 'off';
    return {mode, a: a.toString(), b: mode === 'off' ? null : b.toString()};
  }

  // B's picture: a canvas in `stage` and a worker that shades it, drawn as the page's own
  // picture is, pass by pass; `idle()` resolves once the latest request is complete.
  function createPicture(stage) {
    const canvas = document.createElement('canvas');
    canvas.id = 'picture-b';
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', 'Picture of the settings B');
    const badge = document.createElement('span');
    badge.className = 'b-badge';
    badge.textContent = 'B';
    badge.setAttribute('aria-hidden', 'true');
    stage.append(canvas, badge);
    const context = canvas.getContext('2d');
    let worker = null;
    let ready = false;
    let pending = null;
    let id = 0;
    let done = true;
    let waiters = [];

    const settle = () => {
      done = true;
      const list = waiters;
      waiters = [];
      list.forEach((resolve) => resolve());
    };

    function start() {
      worker = ExplorerPool.create();
      worker.onmessage = (event) => {
        const m = event.data;
        if (m.type === 'ready') {
          ready = true;
          if (pending) {
            worker.postMessage(pending);
            pending = null;
          }
        } else if (m.type === 'rows' && m.id === id && m.width === canvas.width &&
                   m.height === canvas.height) {
          context.putImageData(new ImageData(m.rgba, m.width, m.count), 0, m.first);
          if (m.done && m.pass + 1 === m.passes) {
            settle();
          }
        }
      };
    }

    return {
      canvas,
      // Shades `settings` in `passes`, as the page's picture of the same size.
      request(settings, passes, width, height) {
        if (!worker) {
          start();
        }
        if (canvas.width !== width || canvas.height !== height) {
          canvas.width = width;
          canvas.height = height;
        }
        id += 1;
        done = false;
        const message = {type: 'render', id, settings, passes};
        if (ready) {
          worker.postMessage(message);
        } else {
          pending = message;
        }
      },
      // Nothing more to shade: B is not shown.
      stop() {
        id += 1;
        settle();
      },
      complete: () => done,
      idle() {
        return done ? Promise.resolve() : new Promise((resolve) => waiters.push(resolve));
      },
    };
  }

  return {MODES, encodeCompare, decodeCompare, createPicture};
})();
