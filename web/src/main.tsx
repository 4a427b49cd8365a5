import { createRoot } from 'react-dom/client';
import { App } from './App';
import { api, invoke, on, withRetry } from './api';
import './styles/theme.css';

declare global {
  interface Window {
    __korvalink?: { api: typeof api; on: typeof on; invoke: typeof invoke; withRetry: typeof withRetry };
  }
}

window.__korvalink = { api, on, invoke, withRetry };
const root = document.documentElement;
if (!root.dataset.theme) root.dataset.theme = 'dark';
// The first render replaces the boot splash inside #root.
createRoot(document.getElementById('root')!).render(<App />);
