// A reduced run of the fuzzer (diagram/bench/fuzz.mjs): generated and hostile texts in node, and a share in
// the built page. The full run (100,000 inputs and more) is started by hand; ORVINTA_FUZZ_SEED picks
// another set of inputs than the fixed default.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { runNode, runPage } from '../bench/fuzz.mjs';
import { webContentDir } from '../../shared/testing/browser.mjs';

const seed = Number(process.env.ORVINTA_FUZZ_SEED) || 1;

test(`fuzz in node (seed ${seed})`, () => {
  runNode({ inputs: 3000, seed });
});

test(`fuzz in the page (seed ${seed})`, async () => {
  assert.ok(existsSync(path.join(webContentDir(), 'index.html')), `built page in ${webContentDir()}`);
  assert.deepEqual(await runPage({ inputs: 200, seed, from: 3000 }), []);
});
