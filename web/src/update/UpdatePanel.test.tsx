import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { initialState, store } from '../store/store';
import { UpdatePanel } from './UpdatePanel';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;
beforeEach(() => {
  store.setState(initialState());
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const render = () => act(() => root.render(<UpdatePanel />));
const text = () => host.textContent ?? '';

describe('UpdatePanel', () => {
  it('without an update: the schedule and the check button', () => {
    render();
    expect(text()).toContain('Les mises à jour sont vérifiées au démarrage puis toutes les 6 heures ; elles sont signées et installées en un clic.');
    expect(host.querySelector('button')?.textContent).toBe('Rechercher une mise à jour');
  });

  it('with an update: version, date, notes with their line breaks, and the install button', () => {
    store.getState().setUpdate({ version: '0.2.40', notes: 'Un\nDeux', date: '2026-12-01T10:00:00Z' });
    render();
    expect(text()).toContain("Orvane Player 0.2.40 est disponible (publiée le 01/12/2026). L'application redémarre après l'installation.");
    expect(host.querySelector('.update-notes')?.textContent).toBe('Un\nDeux');
    expect(host.querySelector('button')?.textContent).toBe('Installer 0.2.40');
  });

  it.each([
    [0.42, '42 %'],
    [1, 'Installation…'],
  ])('progress %s shows %s', (progress, label) => {
    store.getState().setUpdate({ version: '0.2.40', notes: '', date: null });
    store.getState().setUpdateProgress(progress);
    render();
    expect(host.querySelector('[role="progressbar"]')?.textContent).toBe(label);
    expect(host.querySelector('button')).toBeNull();
  });
});
