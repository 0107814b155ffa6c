// The explorer's settings: the preview tool's defaults, the settings as the page's address
// carries them, and what the worker renders for them.
'use strict';

const ExplorerSettings = (() => {

  function unit(v) {
    const length = Math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return [v[0] / length, v[1] / length, v[2] / length];
  }

  // The preview tool's key, fill and rim lights. Directions are kept as given and made unit
  // length where the picture is shaded, as the preview tool does with its --light values, so
  // that the same text gives the same picture in both.
  const defaultLights = () => [
    {direction: [0.62, -0.55, 0.56], color: [1, 0.96, 0.9], intensity: 0.95},
    {direction: [-0.85, 0.15, 0.5], color: [0.82, 0.9, 1], intensity: 0.35},
    {direction: [-0.35, -0.45, -0.82], color: [1, 1, 1], intensity: 0.8},
  ];

  // The preview tool's defaults for its close-up layouts, at 4 samples per pixel.
  const defaults = () => ({
    layout: 'sphere',
    color: [0.85, 0.52, 0.32],
    luminosity: 0.9,
    diffuse: 1,
    specular: 1,
    roughness: 0.3,
    samples: 4,
    background: [0.16, 0.16, 0.18],
    lights: defaultLights(),
    exposure: 0,
    view: 'raw',
  });

  const LAYOUTS = ['sphere', 'cloth', 'swatches'];
  const SAMPLE_CHOICES = [1, 4, 16];
  const VIEWS = ['raw', 'srgb', 'filmic'];
  const MAX_STOPS = 10;

  function numberText(value) {
    return String(Number(value.toPrecision(12)));
  }

  function encodeState(s) {
    const p = new URLSearchParams();
    p.set('layout', s.layout);
    p.set('color', s.color.map(numberText).join(','));
    p.set('luminosity', numberText(s.luminosity));
    p.set('diffuse', numberText(s.diffuse));
    p.set('specular', numberText(s.specular));
    p.set('roughness', numberText(s.roughness));
    p.set('samples', String(s.samples));
    p.set('background', s.background.map(numberText).join(','));
    p.set('exposure', numberText(s.exposure));
    p.set('view', s.view);
    p.set('lights', s.lights.length === 0 ? 'none' : s.lights.map((l) =>
      [...l.direction, ...l.color, l.intensity].map(numberText).join(',')).join(';'));
    return p.toString();
  }

  function finiteList(text, count) {
    const values = String(text).split(',').map(Number);
    return values.length === count && values.every(Number.isFinite) ? values : null;
  }

  function decodeState(query) {
    const s = defaults();
    const p = new URLSearchParams(query);
    const clampNumber = (name, low, high) => {
      if (!p.has(name)) {
        return;
      }
      const v = Number(p.get(name));
      if (Number.isFinite(v)) {
        s[name] = Math.min(high, Math.max(low, v));
      }
    };
    if (LAYOUTS.includes(p.get('layout'))) {
      s.layout = p.get('layout');
    }
    for (const name of ['color', 'background']) {
      const v = p.has(name) && finiteList(p.get(name), 3);
      if (v) {
        s[name] = v.map((x) => Math.min(1, Math.max(0, x)));
      }
    }
    clampNumber('luminosity', 0, 1);
    clampNumber('diffuse', 0, 100);
    clampNumber('specular', 0, 100);
    clampNumber('roughness', 0.001, 100);
    clampNumber('exposure', -MAX_STOPS, MAX_STOPS);
    if (VIEWS.includes(p.get('view'))) {
      s.view = p.get('view');
    }
    if (SAMPLE_CHOICES.includes(Number(p.get('samples')))) {
      s.samples = Number(p.get('samples'));
    }
    if (p.get('lights') === 'none') {
      s.lights = [];
    } else if (p.has('lights')) {
      const lights = [];
      for (const part of p.get('lights').split(';').slice(0, 16)) {
        const v = finiteList(part, 7);
        if (v && unit(v.slice(0, 3)).every(Number.isFinite)) {
          lights.push({direction: v.slice(0, 3), color: v.slice(3, 6),
                       intensity: Math.min(1000, Math.max(0, v[6]))});
        }
      }
      s.lights = lights;
    }
    return s;
  }

  // What the worker renders for the current settings.
  function pictureSettings(s) {
    const sheet = s.layout === 'swatches';
    return {
      layout: s.layout,
      width: sheet ? 640 : 512,
      height: 512,
      labels: sheet,
      color: s.color,
      diffuse: s.diffuse,
      specular: s.specular,
      // The sheet spreads roughness across and luminosity down, as the preview tool does.
      roughness: sheet ? [0.05, 0.85] : [s.roughness, s.roughness],
      luminosity: sheet ? [0.9, 0.99] : [s.luminosity, s.luminosity],
      columns: sheet ? 5 : 1,
      rows: sheet ? 4 : 1,
      background: s.background,
      lights: s.lights.map((l) => ({kind: 'distant', direction: unit(l.direction),
                                    color: l.color, intensity: l.intensity})),
      exposure: s.exposure,
      view: s.view,
    };
  }

  return {unit, defaultLights, defaults, LAYOUTS, SAMPLE_CHOICES, VIEWS, MAX_STOPS, encodeState,
          decodeState,
          pictureSettings};
})();
