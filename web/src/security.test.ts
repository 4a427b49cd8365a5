// The page never renders outside text as HTML, and ships its content
// security policy.
import { describe, expect, it } from 'vitest';
import { CONTENT_SECURITY_POLICY } from '../vite.config';

// Every source of the page as text (tests left out).
const sources = import.meta.glob(['./**/*.ts', './**/*.tsx', '!./**/*.test.ts', '!./**/*.test.tsx'], {
  query: '?raw',
  import: 'default',
  eager: true,
}) as Record<string, string>;

describe('page security', () => {
  it('no source writes HTML from text', () => {
    const banned = /\b(innerHTML|outerHTML|insertAdjacentHTML|dangerouslySetInnerHTML|document\.write|createContextualFragment)\b/;
    expect(Object.keys(sources).length).toBeGreaterThan(20);
    expect(Object.keys(sources).filter((file) => banned.test(sources[file]))).toEqual([]);
  });

  it('the policy allows scripts and connections from the page itself only', () => {
    const rules = Object.fromEntries(CONTENT_SECURITY_POLICY.split('; ').map((r) => [r.split(' ')[0], r.split(' ').slice(1)]));
    expect(rules['script-src']).toEqual(["'self'"]);
    expect(rules['connect-src']).toEqual(["'self'"]);
    expect(rules['default-src']).toEqual(["'self'"]);
    expect(rules['object-src']).toEqual(["'none'"]);
    expect(rules['img-src']).toContain('*');
  });
});
