// The explorer's speed, measured in a 1280 × 800 window and printed in the suite's report:
// how often a dragged light's quick pass reaches the screen, and how long the full picture at
// 4 samples a pixel takes with the default 3 lights and with a 64-light environment. Nothing
// here is asserted: the figures depend on the machine and on what else it runs.
'use strict';

const {test} = require('node:test');

const site = require('./site.js');

const shared = site.useSite();
const WINDOW = {width: 1280, height: 800};
const RUNS = 3;

// Every worker the page starts, watched for the strips of passes it finishes.
function watchWorkers() {
  const Original = window.Worker;
  window.finishedPasses = [];
  window.Worker = class extends Original {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (event) => {
        const m = event.data;
        if (m.type === 'rows' && m.done) {
          window.finishedPasses.push({pass: m.pass, at: performance.now(), id: m.id});
        }
      });
    }
  };
}

// The page at `hash`, its workers watched; with `cores`, as on a machine with that many.
async function openWatched(hash, cores = 0) {
  const page = await shared.browser.newPage();
  await page.setViewport(WINDOW);
  await page.evaluateOnNewDocument(watchWorkers);
  if (cores > 0) {
    await page.evaluateOnNewDocument((n) => {
      Object.defineProperty(navigator, 'hardwareConcurrency', {get: () => n});
    }, cores);
  }
  await page.goto(`${shared.url}#${hash}`);
  await page.evaluate(() => window.korvanthisel.ready);
  await page.evaluate(() => window.korvanthisel.idle());
  return page;
}

const spread = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return `median ${sorted[Math.floor(sorted.length / 2)].toFixed(2)}, ` +
         `${sorted[0].toFixed(2)} to ${sorted[sorted.length - 1].toFixed(2)}`;
};

test('speed, in the report', async (t) => {
  // Dragging: one pointer move a frame for two seconds, round a circle on the sphere.
  const page = await openWatched('');
  const drag = () => page.evaluate(async () => {
    const canvas = document.getElementById('picture');
    const box = canvas.getBoundingClientRect();
    const at = (a) => ({clientX: box.left + box.width * (0.5 + 0.3 * Math.cos(a)),
                        clientY: box.top + box.height * (0.5 + 0.3 * Math.sin(a)),
                        pointerId: 1, bubbles: true});
    canvas.dispatchEvent(new PointerEvent('pointerdown', at(0)));
    const start = performance.now();
    const before = window.finishedPasses.length;
    let frames = 0;
    await new Promise((resolve) => {
      const frame = () => {
        frames += 1;
        canvas.dispatchEvent(new PointerEvent('pointermove', at(frames / 10)));
        if (performance.now() - start < 2000) {
          requestAnimationFrame(frame);
        } else {
          resolve();
        }
      };
      requestAnimationFrame(frame);
    });
    const seconds = (performance.now() - start) / 1000;
    canvas.dispatchEvent(new PointerEvent('pointerup', at(frames / 10)));
    // A quick picture is shown once every strip of it is done, one a worker of the page's.
    const strips = {};
    for (const p of window.finishedPasses.slice(before)) {
      if (p.pass === 0) {
        strips[p.id] = (strips[p.id] || 0) + 1;
      }
    }
    const parts = Math.max(0, ...Object.values(strips));
    const quick = Object.values(strips).filter((n) => n === parts).length;
    return {frames: frames / seconds, quick: quick / seconds};
  });
  const size = await page.$eval('#picture', (c) => `${c.width} × ${c.height}`);
  for (const [name, settings] of [['3 lights', {}],
                                  ['3 lights and a 64-light environment',
                                   {environment: 'studio'}]]) {
    await page.evaluate((c) => { window.korvanthisel.settings = c; }, settings);
    await page.evaluate(() => window.korvanthisel.idle());
    const rates = [];
    for (let run = 0; run < RUNS; ++run) {
      rates.push(await drag());
    }
    t.diagnostic(`dragging at ${WINDOW.width} × ${WINDOW.height}, picture ${size}, ${name}: ` +
                 `page frames/s ${spread(rates.map((r) => r.frames))}; quick pictures/s ` +
                 `${spread(rates.map((r) => r.quick))} (${RUNS} runs)`);
  }
  await page.evaluate(() => { window.korvanthisel.settings = {environment: 'none'}; });

  // The full picture: from a new setting to the last pass at 4 samples a pixel, shaded by the
  // page's workers and, side by side, by one worker (as on a machine of two cores) where the
  // page has more than one.
  const workers = await page.evaluate(() => ExplorerPool.SIZE);
  const single = workers > 1 ? await openWatched('', 2) : null;
  const full = async (p, settings, run) => p.evaluate(async (changes, i) => {
    const start = performance.now();
    window.korvanthisel.settings = {...changes, diffuse: 1 - i / 100};
    await window.korvanthisel.idle();
    return (performance.now() - start) / 1000;
  }, settings, run);
  for (const [name, settings] of [['3 lights', {samples: 4}],
                                  ['64-light environment',
                                   {samples: 4, environment: 'studio', lights: []}]]) {
    const pool = [];
    const one = [];
    for (let run = 1; run <= RUNS; ++run) {
      pool.push(await full(page, settings, run));
      if (single) {
        one.push(await full(single, settings, run));
      }
    }
    t.diagnostic(`full picture ${size} at 4 samples a pixel, ${name}: ${spread(pool)} s with ` +
                 `${workers} worker${workers === 1 ? '' : 's'}` +
                 (single ? `; ${spread(one)} s with one` : ''));
  }
  await single?.close();
  await page.close();
});
