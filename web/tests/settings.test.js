// The page's settings as the address and the script interface carry them: how values are
// read, what a wrong value gives, and what the controls then show.
'use strict';

const {test} = require('node:test');
const assert = require('node:assert/strict');

const site = require('./site.js');

const shared = site.useSite();
const openExplorer = (hash) => site.openExplorer(shared, hash);

const settingsOf = (page) => page.evaluate(() => window.korvanthisel.settings);
const lightRows = (page) => page.$$eval('#lights li', (items) => items.length);
// The address once the page has written it after a change.
const writtenAddress = (page, old) => page.waitForFunction(
  (before) => location.hash !== before, {}, old).then(() => page.evaluate(() => location.hash.slice(1)));
const notice = (page) => page.$eval('#notice', (e) => e.textContent);

// Every field read by the one rule: a decimal number (or list of them) is brought into the
// field's range; anything else leaves the field at its default.
const ADDRESS_CASES = [
  ['roughness=', {roughness: 0.3}],
  ['roughness=NaN', {roughness: 0.3}],
  ['roughness=0x10', {roughness: 0.3}],
  ['roughness=1e1x', {roughness: 0.3}],
  ['roughness=Infinity', {roughness: 100}],
  ['roughness=1e999', {roughness: 100}],
  ['roughness=-Infinity', {roughness: 0.001}],
  ['roughness=0', {roughness: 0.001}],
  ['roughness=.5', {roughness: 0.5}],
  ['roughness=2e-1', {roughness: 0.2}],
  ['luminosity=1e999', {luminosity: 1}],
  ['luminosity=0x1', {luminosity: 0.9}],
  ['diffuse=-3', {diffuse: 0}],
  ['specular=Infinity', {specular: 100}],
  ['specular=', {specular: 1}],
  ['samples=3', {samples: 4}],
  ['samples=2', {samples: 1}],
  ['samples=1e999', {samples: 16}],
  ['samples=0x10', {samples: 4}],
  ['samples=', {samples: 4}],
  ['layout=cube', {layout: 'sphere'}],
  ['color=2,0.5,-1', {color: [1, 0.5, 0]}],
  ['color=Infinity,0,0', {color: [1, 0, 0]}],
  ['color=1,0x1,0', {color: [0.85, 0.52, 0.32]}],
  ['color=1,1', {color: [0.85, 0.52, 0.32]}],
  ['background=,,', {background: [0.16, 0.16, 0.18]}],
  ['lights=0,0,1,2,0.5,-1,1e999', {lights: [{direction: [0, 0, 1], color: [1, 0.5, 0],
                                             intensity: 1000}]}],
];

test('address values are read by one rule for every field', async () => {
  const page = await openExplorer();
  const read = await page.evaluate(async (cases) => {
    const results = [];
    for (const [hash] of cases) {
      location.hash = hash;
      await new Promise((resolve) => window.addEventListener('hashchange', resolve, {once: true}));
      results.push(window.korvanthisel.settings);
    }
    return results;
  }, ADDRESS_CASES);
  await page.close();
  const wrong = [];
  ADDRESS_CASES.forEach(([hash, expected], i) => {
    for (const [name, value] of Object.entries(expected)) {
      if (JSON.stringify(read[i][name]) !== JSON.stringify(value)) {
        wrong.push(`#${hash}: ${name} is ${JSON.stringify(read[i][name])}, ` +
                   `expected ${JSON.stringify(value)}`);
      }
    }
  });
  assert.deepEqual(wrong, []);
});

test('a partial settings assignment changes only the fields it names', async () => {
  const page = await openExplorer('roughness=0.7&diffuse=0.5&layout=swatches');
  const results = await page.evaluate(() => {
    const k = window.korvanthisel;
    const steps = [{layout: 'cloth'}, {color: [0.1, 0.2, 0.3]}, {lights: []}, {samples: 16}, {}];
    return steps.map((step) => {
      const before = k.settings;
      k.settings = step;
      return {step, before, after: k.settings};
    });
  });
  await page.close();
  for (const {step, before, after} of results) {
    assert.deepEqual(after, {...before, ...step}, `after settings = ${JSON.stringify(step)}`);
  }
});

// Wrong values for the settings, as the script that assigns them writes them (`light` is a
// good light), and the error each must give: its kind, and a message that names the field and
// what it accepts.
const WRONG_SETTINGS = [
  ["{roughness: '0.7'}", 'TypeError', /^settings\.roughness must be a number from 0\.001 to 100/],
  ['{roughness: NaN}', 'RangeError', /^settings\.roughness must be a number from 0\.001 to 100/],
  ['{roughness: 1000}', 'RangeError', /^settings\.roughness must be a number from 0\.001 to 100/],
  ['{luminosity: -0.5}', 'RangeError', /^settings\.luminosity must be a number from 0 to 1/],
  ['{diffuse: null}', 'TypeError', /^settings\.diffuse must be a number from 0 to 100/],
  ["{color: 'red'}", 'TypeError', /^settings\.color must be .*three numbers from 0 to 1/],
  ['{color: [1, 0]}', 'TypeError', /^settings\.color must be .*three numbers from 0 to 1/],
  ['{color: [2, 0, 0]}', 'RangeError', /^settings\.color must be .*three numbers from 0 to 1/],
  ['{color: [1, , 0]}', 'TypeError', /^settings\.color must be .*three numbers from 0 to 1/],
  ["{background: [0, '0', 0]}", 'TypeError', /^settings\.background must be/],
  ["{layout: 'cube'}", 'RangeError', /^settings\.layout must be 'sphere', 'cloth' or 'swatches'/],
  ['{layout: 1}', 'TypeError', /^settings\.layout must be 'sphere', 'cloth' or 'swatches'/],
  ['{samples: 3}', 'RangeError', /^settings\.samples must be 1, 4 or 16/],
  ["{samples: '4'}", 'TypeError', /^settings\.samples must be 1, 4 or 16/],
  ["{lights: 'none'}", 'TypeError', /^settings\.lights must be an array of at most \d+ lights/],
  ['{lights: Array(100).fill(light)}', 'RangeError',
   /^settings\.lights must be an array of at most \d+ lights/],
  ['{lights: [{direction: [0, 0, 1]}]}', 'TypeError', /^settings\.lights\[0\]\.color must be/],
  ["{lights: [light, {...light, intensity: '1'}]}", 'TypeError',
   /^settings\.lights\[1\]\.intensity must be a number from 0 to 1000/],
  ['{lights: [{...light, intensity: -1}]}', 'RangeError',
   /^settings\.lights\[0\]\.intensity must be a number from 0 to 1000/],
  ['{lights: [{...light, direction: [0, 0, 0]}]}', 'RangeError',
   /^settings\.lights\[0\]\.direction must be .*not all zero/],
  ['{lights: [{...light, direction: [Infinity, 0, 0]}]}', 'RangeError',
   /^settings\.lights\[0\]\.direction must be/],
  ['{lights: [{...light, direction: [NaN, 0, 1]}]}', 'RangeError',
   /^settings\.lights\[0\]\.direction must be/],
  ['{lights: [{...light, position: [0, 0, 0]}]}', 'TypeError',
   /^settings\.lights\[0\] has no field 'position'/],
  ['{lights: [, light]}', 'TypeError', /^settings\.lights\[0\] must be a light/],
  ['{lights: [undefined]}', 'TypeError', /^settings\.lights\[0\] must be a light/],
  ['{roughnes: 0.5}', 'TypeError', /^settings has no field 'roughnes'/],
  ["'cloth'", 'TypeError', /^settings must be an object/],
  ['null', 'TypeError', /^settings must be an object/],
];

test('a wrong setting is refused with an error that names the field', async () => {
  const page = await openExplorer();
  const outcomes = await page.evaluate((sources) => {
    const k = window.korvanthisel;
    const light = {direction: [0, 0, 1], color: [1, 1, 1], intensity: 1};
    return sources.map((source) => {
      const value = new Function('light', `return ${source};`)(light);
      const before = JSON.stringify(k.settings);
      try {
        k.settings = value;
        return {outcome: 'accepted'};
      } catch (error) {
        return {outcome: error.name, message: error.message,
                unchanged: JSON.stringify(k.settings) === before};
      }
    });
  }, WRONG_SETTINGS.map(([source]) => source));
  await page.close();
  const wrong = [];
  WRONG_SETTINGS.forEach(([source, kind, message], i) => {
    const got = outcomes[i];
    if (got.outcome !== kind || !message.test(got.message) || !got.unchanged) {
      wrong.push(`settings = ${source}: ${got.outcome}: ${got.message}` +
                 `${got.unchanged === false ? ' (and the settings changed)' : ''}`);
    }
  });
  assert.deepEqual(wrong, []);
});

test('twenty lights stay twenty through the address, and the cap is stated', async () => {
  const page = await openExplorer();
  const old = await page.evaluate(() => location.hash);
  // By the keyboard: the button moves down the page as the list grows.
  await page.focus('#add-light');
  for (let i = 0; i < 17; ++i) {
    await page.keyboard.press('Enter');
  }
  assert.equal(await lightRows(page), 20);
  const hash = await writtenAddress(page, old);
  await page.close();
  const reopened = await openExplorer(hash);
  assert.equal(await lightRows(reopened), 20);
  assert.equal((await settingsOf(reopened)).lights.length, 20);
  await reopened.close();

  // Past the cap the page keeps as many lights as it can shade, says so, and the address
  // holds the same number.
  const many = Array.from({length: 70}, (_, i) => `0,0,1,1,1,1,${i / 100}`).join(';');
  const capped = await openExplorer(`lights=${many}`);
  const cap = await capped.evaluate(() => window.korvanthisel.settings.lights.length);
  assert.ok(cap >= 20 && cap < 70, `${cap} lights kept of 70`);
  assert.equal(await lightRows(capped), cap);
  assert.match(await notice(capped), new RegExp(`\\b${cap}\\b`));
  assert.equal(await capped.$eval('#add-light', (b) => b.disabled), true);
  const address = await capped.evaluate(() => new URLSearchParams(location.hash.slice(1)));
  const addressLights = await capped.evaluate(() =>
    new URLSearchParams(location.hash.slice(1)).get('lights').split(';').length);
  assert.ok(address);
  assert.equal(addressLights, cap);
  await capped.close();
});

// Light directions as the address gives them: those of any finite length are kept as
// written and shaded made unit length; those that have none are replaced, and the page says so.
const DIRECTION_CASES = [
  {given: '1e-200,0,0', direction: [1e-200, 0, 0], angles: ['-90', '0'], stated: false},
  {given: '5e-324,0,-5e-324', direction: [5e-324, 0, -5e-324], angles: ['-135', '0'],
   stated: false},
  {given: '1e308,1e308,0', direction: [1e308, 1e308, 0], angles: ['-90', '-45'],
   stated: false},
  {given: '0,0,0', direction: [0, 0, 1], angles: ['0', '0'], stated: true},
  {given: 'Infinity,0,0', direction: [0, 0, 1], angles: ['0', '0'], stated: true},
  {given: '1e999,1,0', direction: [0, 0, 1], angles: ['0', '0'], stated: true},
];

test('extreme light directions are made unit length or replaced, and stated', async () => {
  for (const {given, direction, angles, stated} of DIRECTION_CASES) {
    const page = await openExplorer(`lights=${given},1,1,1,1`);
    const what = `#lights=${given},1,1,1,1`;
    const got = (await settingsOf(page)).lights;
    assert.equal(got.length, 1, `${what}: the light was lost`);
    assert.deepEqual(got[0].direction, direction, `${what}: direction ${got[0].direction}`);
    const shownAngles = await page.$eval('#lights li', (row) =>
      [row.querySelector('.light-azimuth').value, row.querySelector('.light-elevation').value]);
    assert.deepEqual(shownAngles, angles, `${what}: shown at azimuth, elevation ${shownAngles}`);
    const text = await notice(page);
    if (stated) {
      assert.match(text, /direction/, `${what}: the replacement is not stated`);
    } else {
      assert.equal(text, '', `${what}: the page says ${text}`);
    }
    // A change writes the address; it reopens with the same light.
    const old = await page.evaluate(() => location.hash);
    await page.evaluate(() => {
      window.korvanthisel.settings = {diffuse: 0.5};
    });
    const hash = await writtenAddress(page, old);
    assert.doesNotMatch(hash, /NaN|Infinity/, `${what}: wrote ${hash}`);
    await page.close();
    const reopened = await openExplorer(hash);
    assert.deepEqual((await settingsOf(reopened)).lights, got, `${what}: reopened at #${hash}`);
    await reopened.close();
  }
});

// What the roughness box shows after a value is typed into it: the value used.
const TYPED_ROUGHNESS = [
  ['-5', '0.001'], ['0', '0.001'], ['0.0005', '0.001'], ['0.001', '0.001'],
  ['0.0123', '0.0123'], ['0.25', '0.25'], ['1000', '100'],
];

test('the roughness box shows the roughness used', async () => {
  const page = await openExplorer();
  const wrong = [];
  for (const [typed, shownValue] of TYPED_ROUGHNESS) {
    await page.$eval('#roughness-number', (box, text) => {
      box.value = text;
      box.dispatchEvent(new Event('change'));
    }, typed);
    const box = await page.$eval('#roughness-number', (e) => e.value);
    const used = (await settingsOf(page)).roughness;
    if (box !== shownValue || Number(box) !== used) {
      wrong.push(`typed ${typed}: the box shows ${box}, the roughness used is ${used}`);
    }
  }
  await page.close();
  const opened = await openExplorer('roughness=0.001');
  assert.equal(await opened.$eval('#roughness-number', (e) => e.value), '0.001');
  await opened.close();
  assert.deepEqual(wrong, []);
});
