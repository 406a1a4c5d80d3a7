// An agent's errand through the protocol's official client, decided only
// from what a model reads: the tool list, the schemas' descriptions and the
// answers. It buys the cheapest drill that can be had now, delivered to a
// city named in words, with the person saying yes to the order and to the
// payment, and checks every answer against the schema its tool declares.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import Ajv from 'ajv';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { ElicitRequestSchema } from '@modelcontextprotocol/sdk/types.js';
import { DEMO, TARVO, envFor, homeFor, startShop } from './shop.mjs';

let shop;
let home;
let client;
const asked = [];  // the questions the person was asked, in order
const validators = new Map();  // tool name -> its outputSchema, compiled

// The shape every failed call's structured content has.
const errorShape = {
  type: 'object',
  required: ['error'],
  properties: {
    error: {
      type: 'object',
      required: ['kind', 'message', 'hint'],
      properties: { kind: { type: 'string' }, message: { type: 'string' }, hint: { type: ['string', 'null'] } },
    },
  },
};
const ajv = new Ajv({ strict: true, allErrors: true });
const validError = ajv.compile(errorShape);

// A call whose answer is checked against what its tool declares.
async function call(name, args) {
  const result = await client.callTool({ name, arguments: args });
  if (result.isError) {
    assert.ok(validError(result.structuredContent), JSON.stringify(validError.errors));
    return result;
  }
  const validate = validators.get(name);
  assert.ok(validate(result.structuredContent), `${name}: ${JSON.stringify(validate.errors)}`);
  assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent, 'the text is the same document');
  return result;
}

async function answer(name, args) {
  const result = await call(name, args);
  assert.equal(result.isError, false, result.content[0].text);
  return result.structuredContent;
}

before(async () => {
  let baseUrl;
  ({ shop, baseUrl } = await startShop());
  home = homeFor(baseUrl);
  const transport = new StdioClientTransport({ command: TARVO, args: ['mcp'], env: envFor(home), stderr: 'pipe' });
  client = new Client({ name: 'tarvo-journey', version: '1.0.0' }, { capabilities: { elicitation: {} } });
  client.setRequestHandler(ElicitRequestSchema, async (request) => {
    asked.push(request.params.message);
    return { action: 'accept', content: { confirm: true } };
  });
  await client.connect(transport);
  const { tools } = await client.listTools();
  for (const tool of tools) {
    assert.ok(tool.outputSchema, `${tool.name} declares its answer`);
    validators.set(tool.name, ajv.compile(tool.outputSchema));
  }
});

after(async () => {
  await client?.close();
  shop?.kill();
  if (home) rmSync(home, { recursive: true, force: true });
});

test('signed out, a call says so by its kind, and what the person must do', async () => {
  const result = await call('cart_view', {});
  assert.equal(result.isError, true);
  assert.equal(result.structuredContent.error.kind, 'unauthorized');
  assert.match(result.structuredContent.error.hint, /tarvo login/);
  const login = spawnSync(TARVO, ['login', '--password-stdin'], {
    env: envFor(home), input: `${DEMO.email}\n${DEMO.password}\n`, encoding: 'utf8',
  });
  assert.equal(login.status, 0, login.stdout + login.stderr);
});

let drill;

test('the cheapest drill that can be had now, by the stock codes the schema explains', async () => {
  const { tools } = await client.listTools();
  const search = tools.find((tool) => tool.name === 'search');
  // The answer's alternative, beside a failed call's error.
  const found = search.outputSchema.anyOf.find((alternative) => alternative.properties.results);
  const status = found.properties.results.items.properties.status.description;
  const meanings = new Map([...status.matchAll(/\b([0-9A-Z]{2}) (in stock|limited stock|pre-order|out of stock)/g)]
    .map(([, code, meaning]) => [code, meaning]));
  const available = (code) => meanings.get(code) === 'in stock' || meanings.get(code) === 'limited stock';

  const { results } = await answer('search', { query: 'drill' });
  for (const card of results) assert.ok(meanings.has(card.status), `stock code ${card.status} is explained`);
  const drills = results.filter((card) => /drill/i.test(card.name));
  const buyable = drills.filter((card) => available(card.status)).sort((a, b) => a.price - b.price);
  assert.ok(buyable.length > 0 && buyable.length < drills.length, 'some drills can be had now, some not');
  assert.ok(buyable.some((card) => meanings.get(card.status) === 'limited stock'), 'limited stock is still for sale');
  [drill] = buyable;
  const detail = await answer('product', { id: drill.id });
  assert.equal(detail.product.status, drill.status);
});

let courier;

test('shipping to a city named in words', async () => {
  await answer('cart_add', { product_id: drill.id, qty: 1 });
  const cart = await answer('cart_view', {});
  assert.ok(cart.items.some((line) => line.product_id === drill.id));
  const estimate = await answer('cart_estimate', { city: 'Bandung' });
  assert.ok(estimate.shipping_options.length > 0);
  [courier] = [...estimate.shipping_options].sort((a, b) => a.total_cost_with_shipping - b.total_cost_with_shipping);
  assert.equal(asked.length, 0, 'reads and adds ask nobody');
});

let order;

test('the order, once the person has seen what it holds and said yes', async () => {
  order = await answer('checkout', { city: 'Bandung', courier: courier.courier_id });
  assert.equal(asked.length, 1);
  assert.match(asked[0], new RegExp(drill.id));
  assert.match(asked[0], /Bandung/);
  assert.match(order.invoice_number, /\S/);
  assert.ok(order.summary.grand_total > 0);
});

test('the payment confirmed with the values the order answered', async () => {
  const [, bank, account, holder] = order.payment_instructions.match(/- (\S+) (\d+) \(account holder: ([^)]+)\)/);
  const confirmed = await answer('payment_confirm', {
    noinv: order.invoice_number, amount: order.summary.grand_total, sender_name: 'Budi', sender_bank: 'BCA',
    target_bank: bank, target_account: account, target_name: holder,
  });
  assert.match(confirmed.confirmation_id, /\S/);
  assert.equal(asked.length, 2, 'the person was asked before the payment too');
  assert.match(asked[1], new RegExp(order.invoice_number));
  const { order: placed } = await answer('orders_view', { noinv: order.invoice_number });
  assert.ok(placed.items.some((item) => item.name === drill.name), JSON.stringify(placed.items));
  assert.equal(placed.grand_total, order.summary.grand_total);
});
