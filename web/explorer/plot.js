// The explorer's response plot: the diffuse and specular sums against the light's angle,
// shaded through the module for the current settings.
'use strict';

const ExplorerPlot = (() => {

  const SCALE = 1024; // lights of 1/1024 keep the sums clear of the cap at 1; exact in binary

  // The diffuse and specular sums of one light swept through the plane of the view and the
  // normal, shaded by `shade` at the settings' luminosity and roughness.
  function responseCurves(shade, settings) {
    const s = Math.SQRT1_2;
    const normal = [0, s, -s];
    const along = [0, s, s];
    const dim = 1 / SCALE;
    const diffuse = [];
    const specular = [];
    for (let a = -90; a <= 90; a += 1) {
      const t = a * Math.PI / 180;
      const c = Math.cos(t);
      const n = Math.sin(t);
      const direction = [-(c * normal[0] + n * along[0]), -(c * normal[1] + n * along[1]),
                         -(c * normal[2] + n * along[2])];
      const lights = [{direction, color: [dim, dim, dim]}];
      const sample = {position: [0, 0, 0], normal, color: [1, 1, 1], luminous: settings.luminosity,
                      diffuse: 1, specular: 0, roughness: settings.roughness};
      diffuse.push(shade(sample, lights).color[0] * SCALE);
      specular.push(shade({...sample, diffuse: 0, specular: 1}, lights).color[0] * SCALE);
    }
    return {diffuse, specular};
  }

  function niceStep(range) {
    const raw = range / 4;
    const power = Math.pow(10, Math.floor(Math.log10(raw)));
    const m = raw / power;
    return (m < 1.5 ? 1 : m < 3.5 ? 2 : m < 7.5 ? 5 : 10) * power;
  }

  // The plot's y range when it is fixed: the sums of a light of intensity 1 up to white.
  const FIXED_HIGH = 1;

  // Draws `curves` into the canvas `plot`, and `second`'s (if given) dashed over them; the y
  // scale fits the curves unless `fixedScale`.
  function drawPlot(plot, {diffuse, specular}, {second = null, fixedScale = false} = {}) {
    const g = plot.getContext('2d');
    // Drawn at the size shown, in device pixels, so that lines and numbers stay sharp.
    const w = plot.clientWidth || 720;
    const h = plot.clientHeight || 240;
    const ratio = window.devicePixelRatio || 1;
    if (plot.width !== Math.round(w * ratio) || plot.height !== Math.round(h * ratio)) {
      plot.width = Math.round(w * ratio);
      plot.height = Math.round(h * ratio);
    }
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    const left = 52;
    const right = 14;
    const top = 12;
    const bottom = 30;
    const all = second ? [...diffuse, ...specular, ...second.diffuse, ...second.specular]
      : [...diffuse, ...specular];
    const high = fixedScale ? FIXED_HIGH : Math.max(0.05, ...all.filter(Number.isFinite)) * 1.08;
    const step = niceStep(high);
    const x = (a) => left + (a + 90) / 180 * (w - left - right);
    const y = (v) => top + (1 - v / high) * (h - top - bottom);
    g.clearRect(0, 0, w, h);
    g.font = '12px system-ui, sans-serif';
    g.lineWidth = 1;
    g.strokeStyle = '#34373e';
    g.fillStyle = '#9a9ca3';
    g.textAlign = 'right';
    g.textBaseline = 'middle';
    for (let v = 0; v <= high; v += step) {
      g.beginPath();
      g.moveTo(left, Math.round(y(v)) + 0.5);
      g.lineTo(w - right, Math.round(y(v)) + 0.5);
      g.stroke();
      g.fillText(Number(v.toPrecision(3)).toString(), left - 8, y(v));
    }
    g.textAlign = 'center';
    g.textBaseline = 'top';
    for (let a = -90; a <= 90; a += 30) {
      g.beginPath();
      g.moveTo(Math.round(x(a)) + 0.5, top);
      g.lineTo(Math.round(x(a)) + 0.5, h - bottom);
      g.stroke();
      g.fillText(`${a}°`, x(a), h - bottom + 8);
    }
    // Past a fixed scale's top the curves are cut off at the frame.
    g.save();
    g.beginPath();
    g.rect(left, top, w - left - right, h - top - bottom);
    g.clip();
    const curve = (values, colour, dash = []) => {
      g.strokeStyle = colour;
      g.lineWidth = 2;
      g.setLineDash(dash);
      g.beginPath();
      let pen = false;
      values.forEach((v, i) => {
        if (!Number.isFinite(v)) {
          pen = false;
          return;
        }
        const px = x(i - 90);
        const py = y(v);
        if (pen) {
          g.lineTo(px, py);
        } else {
          g.moveTo(px, py);
          pen = true;
        }
      });
      g.stroke();
    };
    const styles = getComputedStyle(document.documentElement);
    const diffuseColour = styles.getPropertyValue('--diffuse').trim() || '#e0a060';
    const specularColour = styles.getPropertyValue('--specular').trim() || '#7fb8ff';
    curve(diffuse, diffuseColour);
    curve(specular, specularColour);
    if (second) {
      curve(second.diffuse, diffuseColour, [6, 4]);
      curve(second.specular, specularColour, [6, 4]);
    }
    g.restore();
  }

  // The curves in words, for those who cannot see the plot: each one's peak and where it is.
  function describe({diffuse, specular}, settings) {
    const peak = (values, what) => {
      let best = -1;
      values.forEach((v, i) => {
        if (Number.isFinite(v) && (best < 0 || v > values[best])) {
          best = i;
        }
      });
      return best < 0 ? `the ${what} sum is not a number at any angle`
        : `the ${what} sum peaks at ${Number(values[best].toPrecision(3))} with the light at ` +
          `${best - 90}°`;
    };
    return `Response against the light's angle, from −90° to 90°, at luminosity ` +
      `${settings.luminosity} and roughness ${settings.roughness}: ${peak(diffuse, 'diffuse')}; ` +
      `${peak(specular, 'specular')}.`;
  }

  return {responseCurves, drawPlot, describe};
})();
