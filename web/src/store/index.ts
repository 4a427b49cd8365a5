export * from './store';
export * from './hooks';
export * from './format';
export * from './shortcuts';
export * from './page';
