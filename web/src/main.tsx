import { createRoot } from 'react-dom/client';
import { api, invoke, on, withRetry } from './api';
import { AppRoot } from './app/AppRoot';
import { player } from './player';
import { store } from './store/store';
import './styles/theme.css';
import './styles/app.css';

declare global {
  interface Window {
    __korvalink?: { store: typeof store; player: typeof player; api: typeof api; on: typeof on; invoke: typeof invoke; withRetry: typeof withRetry };
  }
}

window.__korvalink = { store, player, api, on, invoke, withRetry };
const root = document.documentElement;
if (!root.dataset.theme) root.dataset.theme = 'dark';
// The first render replaces the boot splash inside #root.
createRoot(document.getElementById('root')!).render(<AppRoot />);
