// Renders pictures off the page's thread with the module's WebAssembly build: each request
// is drawn in passes (a quick one first, of the same layout with one sample for a block of
// pixels, then the full picture a band of rows at a time), and a newer request stops the one
// under way between two bands.
'use strict';

importScripts('korvanthisel.js', 'environment.js');

const OPTION_DOUBLES = 27;
const VIEWS = {raw: 0, srgb: 1, filmic: 2};
const LIGHT_DOUBLES = 8;
const LAYOUTS = {swatches: 0, sphere: 1, cloth: 2};

let module = null;
let environment = null; // the environment map the backdrop shows
let environmentFile = null; // a file's bytes that came before the module was ready
let latest = 0; // the newest request's id; older ones stop at their next band

// Zero-delay turns of the event loop, so that a new request can arrive between bands.
const channel = new MessageChannel();
const waiting = [];
channel.port1.onmessage = () => waiting.shift()();
const yieldTurn = () => new Promise((resolve) => {
  waiting.push(resolve);
  channel.port2.postMessage(0);
});

function writeOptions(settings, pass) {
  const lights = settings.lights;
  const count = OPTION_DOUBLES + lights.length * LIGHT_DOUBLES;
  const at = module._explorer_exchange(count) / 8;
  const v = module.HEAPF64.subarray(at, at + count);
  v.set([
    LAYOUTS[settings.layout], pass.width, pass.height, pass.samples, settings.labels ? 1 : 0,
    ...settings.color, settings.diffuse, settings.specular,
    settings.roughness[0], settings.roughness[1], settings.luminosity[0], settings.luminosity[1],
    settings.columns, settings.rows, ...settings.background, lights.length,
    settings.exposure, VIEWS[settings.view], settings.backdrop.shown ? 1 : 0,
    settings.backdrop.cos, settings.backdrop.sin, settings.backdrop.intensity,
    settings.backdrop.tanHalfView,
  ]);
  lights.forEach((light, i) => {
    v.set([light.kind === 'point' ? 1 : 0, ...light.direction, ...light.color, light.intensity],
          OPTION_DOUBLES + i * LIGHT_DOUBLES);
  });
}

// Rows of the picture as RGBA, ready for the canvas, in an array of their own.
function rgbaRows(width, first, count) {
  const at = module._explorer_picture_rgba(first, count);
  return new Uint8ClampedArray(module.HEAPU8.slice(at, at + width * count * 4).buffer);
}

// Rows `part.index` of `part.of` equal strips of a picture `height` rows high, in whole blocks:
// [from, to).
function strip(part, height, block) {
  const at = (i) => Math.min(height, Math.round(i * height / part.of / block) * block);
  return {from: at(part.index), to: part.index + 1 === part.of ? height : at(part.index + 1)};
}

async function render(id, settings, passes, part = {index: 0, of: 1}) {
  for (let p = 0; p < passes.length; ++p) {
    const pass = passes[p];
    const failed = settings.backdrop.shown ? environment.use(settings.backdrop.name) : '';
    if (failed) {
      postMessage({type: 'error', id, message: failed});
      return;
    }
    writeOptions(settings, pass);
    if (module._explorer_picture_begin() !== 0) {
      postMessage({type: 'error', id, message: 'the picture settings were not accepted'});
      return;
    }
    const started = performance.now();
    let shaded = 0;
    // Bands of about 20,000 samples each: short enough to stay responsive. A pass with a
    // block shades one sample for each block × block square, and its bands hold whole blocks.
    const block = pass.block || 1;
    const rowSamples = pass.width * pass.samples / (block * block);
    const band = block * Math.max(1, Math.floor(20000 / (rowSamples * block)));
    const {from: top, to: bottom} = strip(part, pass.height, block);
    for (let first = top; first < bottom; first += band) {
      if (id !== latest) {
        return;
      }
      const count = Math.min(band, bottom - first);
      shaded += block > 1 ? module._explorer_picture_blocks(first, count, block)
        : module._explorer_picture_rows(first, count);
      const last = first + count >= bottom;
      if (last) {
        module._explorer_picture_finish();
      }
      // The last band resends the whole strip, labels included.
      const from = last ? top : first;
      const rows = last ? bottom - top : count;
      const rgba = rgbaRows(pass.width, from, rows);
      postMessage({
        type: 'rows', id, pass: p, passes: passes.length, width: pass.width,
        height: pass.height, first: from, count: rows, rgba, done: last,
        samples: pass.samples, shaded, seconds: (performance.now() - started) / 1000,
      }, [rgba.buffer]);
      await yieldTurn();
    }
  }
}

onmessage = (event) => {
  const request = event.data;
  if (request.type === 'environment-file') {
    environmentFile = request.bytes;
    environment?.setFile(request.bytes);
  } else if (request.type === 'render') {
    latest = request.id;
    if (module) {
      render(request.id, request.settings, request.passes, request.part);
    }
  }
};

createKorvanthiselModule().then((loaded) => {
  if (loaded._explorer_open() !== 0) {
    postMessage({type: 'failed', message: loaded.UTF8ToString(loaded._explorer_error())});
    return;
  }
  module = loaded;
  environment = ExplorerEnvironment.holder(loaded);
  if (environmentFile) {
    environment.setFile(environmentFile);
  }
  postMessage({type: 'ready'});
}, (error) => postMessage({type: 'failed', message: String(error && error.message || error)}));
