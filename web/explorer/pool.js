// A picture shaded by several workers at once, each taking one strip of its rows, behind the
// interface of one worker: a render request goes to every worker with its part, and each pass
// reads as done once the last of its strips is. Rows depend on nothing but their own pixels,
// so the picture is the same, bit for bit, whatever the number of workers.
'use strict';

const ExplorerPool = (() => {

  // Workers for one picture: one a core, leaving one for the page, and at most four.
  const SIZE = Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 2) - 1));

  function create(size = SIZE) {
    const pool = {onmessage: null, onerror: null};
    const deliver = (data) => pool.onmessage?.({data});
    const workers = [];
    let ready = 0;
    let current = null; // the latest request: its id, its parts and each pass's finished strips

    function receive(m) {
      if (m.type === 'ready') {
        ready += 1;
        if (ready === workers.length) {
          deliver(m);
        }
        return;
      }
      if (m.type !== 'rows' || !current || m.id !== current.id || !m.done) {
        deliver(m);
        return;
      }
      const pass = current.passes[m.pass] ??= {strips: 0, shaded: 0, seconds: 0};
      pass.strips += 1;
      pass.shaded += m.shaded;
      pass.seconds = Math.max(pass.seconds, m.seconds);
      deliver({...m, done: pass.strips === current.parts, shaded: pass.shaded,
               seconds: pass.seconds});
    }

    for (let i = 0; i < size; ++i) {
      const worker = new Worker('worker.js');
      ExplorerEnvironment.share(worker);
      worker.onmessage = (event) => receive(event.data);
      worker.onerror = (event) => pool.onerror?.(event);
      workers.push(worker);
    }

    pool.postMessage = (message) => {
      if (message.type !== 'render') {
        workers.forEach((worker) => worker.postMessage(message));
        return;
      }
      // Strips of at least two of the coarsest pass's blocks each.
      const block = Math.max(1, ...message.passes.map((p) => p.block || 1));
      const height = Math.min(...message.passes.map((p) => p.height));
      const parts = Math.max(1, Math.min(workers.length, Math.floor(height / (2 * block))));
      current = {id: message.id, parts, passes: {}};
      workers.forEach((worker, index) => {
        // A worker without a part is still told of the request, so that it stops its last.
        worker.postMessage(index < parts ? {...message, part: {index, of: parts}}
          : {...message, passes: []});
      });
    };
    pool.terminate = () => {
      workers.forEach((worker) => {
        ExplorerEnvironment.unshare(worker);
        worker.terminate();
      });
    };
    return pool;
  }

  return {SIZE, create};
})();
