// Samples for comparing the WebAssembly build with the native module: random ones in the
// ranges a host hands over, and adversarial ones built from the doubles where arithmetic is
// most easily got wrong. Every value is carried as the 16 hexadecimal digits of its bits.
'use strict';

const MASK = (1n << 64n) - 1n;

// splitmix64, so that a seed always gives the same samples.
function random(seed) {
  let state = BigInt(seed) & MASK;
  const next = () => {
    state = (state + 0x9e3779b97f4a7c15n) & MASK;
    let z = state;
    z = ((z ^ (z >> 30n)) * 0xbf58476d1ce4e5b9n) & MASK;
    z = ((z ^ (z >> 27n)) * 0x94d049bb133111ebn) & MASK;
    return z ^ (z >> 31n);
  };
  const unit = () => Number(next() >> 11n) / 2 ** 53;
  return {
    next,
    unit,
    uniform: (lo, hi) => lo + (hi - lo) * unit(),
    below: (n) => Number(next() % BigInt(n)),
  };
}

const view = new DataView(new ArrayBuffer(8));
function bitsOf(value) {
  view.setFloat64(0, value);
  return view.getBigUint64(0).toString(16).padStart(16, '0');
}
function fromBits(hex) {
  view.setBigUint64(0, BigInt(`0x${hex}`));
  return view.getFloat64(0);
}

// Doubles given by their bits, so that no payload or sign is lost on the way.
const SPECIAL_BITS = [
  '7ff8000000000000', // quiet not-a-number
  'fff8000000000000', // the same, negative (what x86 arithmetic makes)
  '7ff4000000000001', // signalling not-a-number with a payload
  '7ffc0000deadbeef', // quiet, with a payload
  '7ff0000000000000', // +infinity
  'fff0000000000000', // -infinity
  '0000000000000000', // +0
  '8000000000000000', // -0
  '0000000000000001', // the smallest subnormal
  '800fffffffffffff', // the largest negative subnormal
  '0010000000000000', // the smallest normal
  '7fefffffffffffff', // the largest finite
  'ffefffffffffffff', // its negative
  '3ff0000000000001', // the double above 1
  '3fefffffffffffff', // the double below 1
];
const SPECIALS = SPECIAL_BITS.map(fromBits);
const ORDINARY = [1, -1, 0.5, 2, 1e-300, 1e300, 0.05, 0.9995, 100, -100];

function direction(r) {
  for (;;) {
    const v = [r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1)];
    const length = Math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.01 && length <= 1) {
      return v.map((x) => x / length);
    }
  }
}

function randomSample(r) {
  let normal = direction(r);
  if (r.below(4) === 0) {
    const scale = r.uniform(0.25, 4);
    normal = normal.map((x) => x * scale);
  }
  const sample = {
    position: [r.uniform(-10, 10), r.uniform(-10, 10), r.uniform(-10, 10)],
    normal,
    color: [r.unit(), r.unit(), r.unit()],
    luminous: r.below(5) === 0 ? 0 : r.unit(),
    diffuse: r.unit(),
    specular: r.unit(),
    roughness: r.uniform(0.01, 1),
  };
  const lights = [];
  for (let i = r.below(6); i > 0; --i) {
    lights.push({direction: direction(r), color: [r.unit(), r.unit(), r.unit()]});
  }
  return {sample, lights};
}

// A random sample with one to three of its values (or the lights' values) replaced by a
// special or edge value, or one of the shapes the model treats specially.
function adversarialSample(r) {
  const {sample, lights} = randomSample(r);
  if (lights.length === 0) {
    lights.push({direction: direction(r), color: [1, 1, 1]});
  }
  const pick = () => (r.below(3) === 0 ? ORDINARY[r.below(ORDINARY.length)]
                                       : SPECIALS[r.below(SPECIALS.length)]);
  const places = [
    () => { sample.position[r.below(3)] = pick(); },
    () => { sample.normal[r.below(3)] = pick(); },
    () => { sample.color[r.below(3)] = pick(); },
    () => { sample.luminous = pick(); },
    () => { sample.diffuse = pick(); },
    () => { sample.specular = pick(); },
    () => { sample.roughness = pick(); },
    () => { lights[r.below(lights.length)].direction[r.below(3)] = pick(); },
    () => { lights[r.below(lights.length)].color[r.below(3)] = pick(); },
    // Shapes with their own rules: a normal along the view axis or zero, a light straight
    // down the view axis, a light meeting the normal head-on, one from behind.
    () => { sample.normal = [0, 0, r.below(2) === 0 ? -1 : 1]; },
    () => { sample.normal = [0, 0, 0]; },
    () => { lights[0].direction = [0, 0, -1]; },
    () => { lights[0].direction = sample.normal.map((x) => -x); },
    () => { lights[0].direction = sample.normal.slice(); },
    () => { sample.luminous = 1 - r.unit() * 1e-3; },
    () => { sample.roughness = r.below(2) === 0 ? 1 : -r.unit(); },
  ];
  for (let i = 1 + r.below(3); i > 0; --i) {
    places[r.below(places.length)]();
  }
  return {sample, lights};
}

// One case as the bits of its doubles, in the order korvanthisel-shade reads them.
function caseBits({sample, lights}) {
  const values = [...sample.position, ...sample.normal, ...sample.color, sample.luminous,
                  sample.diffuse, sample.specular, sample.roughness];
  for (const light of lights) {
    values.push(...light.direction, ...light.color);
  }
  return values.map(bitsOf);
}

// Cases with known answers: the model's worked sample, and unlit ones whose colour is a
// signed zero (0 x specular + (c x 0) x diffuse).
const FIXED = [
  {sample: {position: [0, 0, 0], normal: [0, 1, 0], color: [0.8, 0.6, 0.4], luminous: 0.5,
            diffuse: 1, specular: 1, roughness: 0.5},
   lights: [{direction: [0, -0.96, 0.28], color: [1, 1, 1]}]},
  {sample: {position: [0, 0, 0], normal: [0, 1, 0], color: [-0, 0, -0], luminous: 0.5,
            diffuse: 1, specular: -0, roughness: 0.5},
   lights: []},
  {sample: {position: [1, 2, 3], normal: [0, 0, -1], color: [-0, -1, -0], luminous: 0,
            diffuse: 2, specular: -1, roughness: 1},
   lights: []},
];

function makeCases(seed, randomCount, adversarialCount) {
  const r = random(seed);
  const cases = FIXED.map(caseBits);
  for (let i = 0; i < randomCount; ++i) {
    cases.push(caseBits(randomSample(r)));
  }
  for (let i = 0; i < adversarialCount; ++i) {
    cases.push(caseBits(adversarialSample(r)));
  }
  return cases;
}

module.exports = {makeCases, bitsOf, fromBits, SPECIAL_BITS};
