// Export: the picture shaded at a chosen size for saving, and the preview tool's command line
// that renders the same picture, bit for bit.
'use strict';

const ExplorerExport = (() => {

  const MAX_SIDE = 4096;
  const MIN_SIDE = 8;

  // The picture's size for a longest side of `side` pixels and a shape of `aspect` (width
  // over height), with no side shorter than MIN_SIDE or longer than MAX_SIDE.
  function exportSize(side, aspect) {
    const wide = aspect >= 1;
    const ratio = wide ? aspect : 1 / aspect;
    let long = Math.min(MAX_SIDE, Math.max(MIN_SIDE, Math.round(side)));
    let short = Math.round(long / ratio);
    if (short < MIN_SIDE) {
      short = MIN_SIDE;
      long = Math.round(MIN_SIDE * ratio);
    }
    return wide ? {width: long, height: short} : {width: short, height: long};
  }

  // Numbers written as the address writes them: each reads back as the same double.
  const text = ExplorerSettings.numberText;
  const list = (values) => values.map(text).join(',');

  // The preview tool's command line for the picture `p` (as pictureSettings makes it) with
  // `samples` per pixel. The tool makes each light's direction unit length as the page does,
  // so the directions are written as the settings hold them, in `lights`.
  function commandLine(p, samples, lights) {
    const args = ['korvanthisel-preview', '--layout', p.layout,
                  '--size', `${p.width}x${p.height}`, '--samples', String(samples)];
    if (p.layout === 'swatches') {
      args.push('--grid', `${p.columns}x${p.rows}`,
                '--roughness', `${text(p.roughness[0])}:${text(p.roughness[1])}`,
                '--luminosity', `${text(p.luminosity[0])}:${text(p.luminosity[1])}`);
    } else {
      args.push('--labels', 'off', '--roughness', text(p.roughness[0]),
                '--luminosity', text(p.luminosity[0]));
    }
    args.push('--color', list(p.color), '--diffuse', text(p.diffuse),
              '--specular', text(p.specular), '--background', list(p.background));
    if (lights.length === 0) {
      args.push('--light', 'none');
    }
    for (const l of lights) {
      args.push('--light', `distant:${list(l.direction)}:${list(l.color)}:${text(l.intensity)}`);
    }
    if (p.exposure !== 0) {
      args.push('--exposure', text(p.exposure));
    }
    if (p.view !== 'raw') {
      args.push('--view', p.view);
    }
    args.push('--output', `korvanthisel-${p.layout}.png`);
    return args.join(' ');
  }

  // Shades the picture `settings` in one pass of `samples` per pixel with workers of its own,
  // so that the page's picture goes on as it is; resolves to its ImageData. `progress` is told
  // the share of rows done.
  function shade(settings, samples, progress = () => {}) {
    return new Promise((resolve, reject) => {
      const worker = ExplorerPool.create();
      const finish = () => worker.terminate();
      const {width, height} = settings;
      const rgba = new Uint8ClampedArray(width * height * 4);
      let received = 0;
      worker.onmessage = (event) => {
        const m = event.data;
        if (m.type === 'ready') {
          worker.postMessage({type: 'render', id: 1, settings,
                              passes: [{width, height, samples}]});
        } else if (m.type === 'rows') {
          rgba.set(m.rgba, m.first * width * 4);
          // A strip's last message repeats the strip, labels included; the others are new.
          received += m.done ? 0 : m.count;
          progress(Math.min(1, received / height));
          if (m.done) {
            finish();
            resolve(new ImageData(rgba, width, height));
          }
        } else if (m.type === 'failed' || m.type === 'error') {
          finish();
          reject(new Error(m.message));
        }
      };
      worker.onerror = () => {
        finish();
        reject(new Error('the shading worker could not start'));
      };
    });
  }

  // Offers the picture in `image` (a canvas or ImageData) as the PNG file `name`.
  async function download(image, name) {
    let canvas = image;
    if (image instanceof ImageData) {
      canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      canvas.getContext('2d').putImageData(image, 0, 0);
    }
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  return {MAX_SIDE, MIN_SIDE, exportSize, commandLine, shade, download};
})();
