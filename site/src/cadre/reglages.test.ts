import { describe, expect, it } from 'vitest';
import { busCadre } from './evenements.ts';
import { cfg, reglerCfg, type CleReglage } from './reglages.ts';

describe('the settings setter', () => {
  it('tells every listener of each write, the new value already in place', () => {
    const vus: [string, unknown, unknown][] = [];
    const off = [
      busCadre.sur('reglage', ({ cle, valeur }) => vus.push([cle, valeur, cfg[cle as CleReglage]])),
      busCadre.sur('reglage', ({ cle }) => vus.push([`2:${cle}`, null, null])),
    ];
    reglerCfg('shuffle', true);
    reglerCfg('favs', [{ path: '/m', name: 'm' }]);
    off.forEach((f) => f());
    reglerCfg('shuffle', false);
    expect(vus).toEqual([
      ['shuffle', true, true],
      ['2:shuffle', null, null],
      ['favs', [{ path: '/m', name: 'm' }], [{ path: '/m', name: 'm' }]],
      ['2:favs', null, null],
    ]);
    expect(cfg.shuffle).toBe(false);
  });
});

describe('the settings record’s keys', () => {
  it('refuses, at compile time, a key no area declares and a value of another type', () => {
    const jamaisAppele = () => {
      // @ts-expect-error an undeclared key
      reglerCfg('cleQuiNExistePas', 1);
      // @ts-expect-error an undeclared key, read
      void cfg.cleQuiNExistePas;
      // @ts-expect-error a number setting given a text
      reglerCfg('volume', 'fort');
      // @ts-expect-error a key declared optional is set to a value, never to undefined
      reglerCfg('lang', undefined);
    };
    expect(typeof jamaisAppele).toBe('function');
  });
});
